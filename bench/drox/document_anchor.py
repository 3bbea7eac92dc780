"""The document load's anchor: python3's expat keeping every element's name
and attributes, and one os.stat of each file asset's url, as the load
checks each media file once. It loads the file named by its argument once
for each line read on standard input and answers the seconds taken, so
that its start-up and imports stay out of the time."""
import os
import sys
import time
import xml.parsers.expat


def load(path):
    elements = []

    def start(name, attrs):
        elements.append((name, attrs))
        if name == "asset" and attrs.get("type") == "file":
            try:
                os.stat(attrs["url"])
            except (KeyError, OSError):
                pass

    parser = xml.parsers.expat.ParserCreate()
    parser.StartElementHandler = start
    with open(path, "rb") as f:
        parser.ParseFile(f)
    return elements


def main():
    path = sys.argv[1]
    for _ in sys.stdin:
        start = time.perf_counter()
        load(path)
        print(time.perf_counter() - start, flush=True)


main()
