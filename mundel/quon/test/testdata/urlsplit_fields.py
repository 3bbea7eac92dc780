# Splits each URL given as a hex-encoded argument with urllib.parse.urlsplit
# and prints one line per URL: the hex-encoded fields, tab-separated, in the
# order scheme, has-user, user, has-password, password, host, port, path,
# query, fragment. User and password are percent-decoded; an absent host is
# empty and an absent port is -1.
import sys
from urllib.parse import unquote_to_bytes, urlsplit

for arg in sys.argv[1:]:
    url = bytes.fromhex(arg).decode("ascii")
    parts = urlsplit(url)
    user, password = parts.username, parts.password
    fields = [
        parts.scheme.encode(),
        b"1" if user is not None else b"0",
        unquote_to_bytes(user or ""),
        b"1" if password is not None else b"0",
        unquote_to_bytes(password or ""),
        (parts.hostname or "").encode(),
        str(parts.port if parts.port is not None else -1).encode(),
        parts.path.encode(),
        parts.query.encode(),
        parts.fragment.encode(),
    ]
    print("\t".join(field.hex() for field in fields))
