#!/usr/bin/env python3
# A presenter as the service edition sees it: XML-RPC over HTTP POST on a
# free loopback port (printed first). "CheckConnection" answers the version
# given; "GetMenus" a tree of two top items, the first with three children;
# "SetSourceFromMenuItem" answers nothing in particular. Each call's
# method name and body are appended to the record file. With a third
# argument "slow-menus", "GetMenus" answers only after 3 s.
import http.server
import sys
import time

version, record = sys.argv[1], sys.argv[2]
slow_menus = len(sys.argv) > 3 and sys.argv[3] == 'slow-menus'

MENUS = ('<record>'
         '<menu title="Displays" id="displays" checked="0">'
         '<menu title="Main display" id="d1" checked="1"/>'
         '<menu title="Second display" id="d2" checked="0"/>'
         '<menu title="Region" id="d3" checked="0"/>'
         '</menu>'
         '<menu title="Mouse" checked="1"/>'
         '</record>')


def response(params):
    return ('<?xml version="1.0"?><methodResponse><params>' + params +
            '</params></methodResponse>').encode()


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0'))).decode()
        method = body.split('<methodName>')[1].split('</methodName>')[0] if '<methodName>' in body else ''
        with open(record, 'a') as out:
            out.write(method + '\t' + body.replace('\n', ' ') + '\n')
        if method == 'CheckConnection':
            reply = response('<param><value><string>' + version + '</string></value></param>')
        elif method == 'GetMenus':
            if slow_menus:
                time.sleep(3)
            reply = response('<param>' + MENUS + '</param>')
        else:
            reply = response('<param><value><boolean>1</boolean></value></param>')
        self.send_response(200)
        self.send_header('Content-Type', 'text/xml')
        self.send_header('Content-Length', str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
