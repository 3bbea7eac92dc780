# Posts one XML-RPC call to a server on loopback and parses the reply as
# a MIME message: prints each part's type, Content-ID and length.
import email.parser
import email.policy
import http.client
import sys

connection = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=10)
call = "<?xml version='1.0'?><methodCall><methodName>%s</methodName></methodCall>" % sys.argv[2]
connection.request("POST", "/RPC2", call, {"Content-Type": "text/xml"})
response = connection.getresponse()
body = response.read()
if len(body) != int(response.getheader("Content-Length")):
    sys.exit("short body")
head = "Content-Type: %s\r\n\r\n" % response.getheader("Content-Type")
message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(head.encode() + body)
if message.defects:
    sys.exit("defects: " + repr(message.defects))
for part in message.iter_parts():
    data = part.get_payload(decode=True)
    print(part.get_content_type(), part.get("Content-ID", "-"), len(data))
