# Reads a multipart/related message from standard input: the header
# lines, an empty line, the body. Prints one line per part: its
# Content-Type, its Content-ID and the length of its bytes.
import email.parser
import email.policy
import sys

message = email.parser.BytesParser(policy=email.policy.HTTP).parse(sys.stdin.buffer)
if not message.is_multipart() or message.get_content_type() != "multipart/related":
    sys.exit("not multipart/related: " + str(message.get_content_type()))
if message.defects:
    sys.exit("defects: " + repr(message.defects))
for part in message.iter_parts():
    data = part.get_payload(decode=True)
    print(part.get_content_type(), part.get("Content-ID", "-"), len(data), data.count(b"\0"))
