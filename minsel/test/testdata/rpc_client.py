# Calls the test executors of an XML-RPC server on loopback and prints
# one line per call: the answer, or the fault or protocol error.
import sys
import xmlrpc.client

proxy = xmlrpc.client.ServerProxy("http://127.0.0.1:%s/RPC2" % sys.argv[1])
calls = [
    ("add", (2, 40)),
    ("add", (-7, 3)),
    ("echo", ("hello <world> & \u00e9t\u00e9",)),
    ("fail", ()),
    ("deep", ()),
    ("nobody", ()),
    ("add", (1, 1)),
]
for name, args in calls:
    try:
        print(name, repr(getattr(proxy, name)(*args)))
    except xmlrpc.client.Fault as fault:
        print(name, "fault", fault.faultCode, fault.faultString)
    except xmlrpc.client.ProtocolError as error:
        print(name, "protocol", error.errcode)
