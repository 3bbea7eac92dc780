# Writes a multipart/related message as the HTTP header lines, an empty
# line and the body, all lines ending in CR LF: an XML part and two text
# attachments named by Content-ID.
import email.mime.multipart
import email.mime.text
import email.policy
import sys

message = email.mime.multipart.MIMEMultipart("related")
message.attach(email.mime.text.MIMEText("<response><error>0</error></response>", "xml"))
for name, text in (("id_first", "one -- two\r\nthree"), ("id_second", "x" * 300)):
    part = email.mime.text.MIMEText(text, "plain")
    part.replace_header("Content-Transfer-Encoding", "8bit")
    part.set_payload(text)
    part["Content-ID"] = "<%s>" % name
    message.attach(part)
sys.stdout.buffer.write(message.as_bytes(policy=email.policy.HTTP))
