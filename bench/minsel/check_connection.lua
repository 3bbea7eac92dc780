-- wrk script: every request is the XML-RPC call "CheckConnection".
wrk.method = "POST"
wrk.path = "/RPC2"
wrk.headers["Content-Type"] = "text/xml"
wrk.body = "<?xml version='1.0'?><methodCall><methodName>CheckConnection</methodName><params/></methodCall>"
