"""A presenter's XML-RPC door on 127.0.0.1: CheckConnection answers; with
"fault" it answers the fault 7, with "slow" it answers after 2 seconds.
Prints its port first."""
import sys
import time
import xmlrpc.client
import xmlrpc.server


class Quiet(xmlrpc.server.SimpleXMLRPCRequestHandler):
    def log_message(self, *args):
        pass


def check_connection():
    if sys.argv[1] == "fault":
        raise xmlrpc.client.Fault(7, "not a presenter")
    if sys.argv[1] == "slow":
        time.sleep(2)
    return {"status": "ok"}


server = xmlrpc.server.SimpleXMLRPCServer(("127.0.0.1", 0), requestHandler=Quiet, logRequests=False)
server.register_function(check_connection, "CheckConnection")
print(server.server_address[1], flush=True)
server.serve_forever()
