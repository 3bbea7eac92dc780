#!/usr/bin/env python3
"""Exits 0 when two document files hold the same XML tree.

White space between elements, the order of attributes, the root's
"original_document_path" and the values of "chroma_config_id" (record ids
of one run) do not count; every channel's "chroma_config_id" must still
name a configuration of the same file."""
import sys
import xml.etree.ElementTree as ET

IGNORED = {"original_document_path", "chroma_config_id"}


def same(a, b, path):
    if a.tag != b.tag:
        print(f"{path}: <{a.tag}> against <{b.tag}>")
        return False
    left = {k: v for k, v in a.attrib.items() if k not in IGNORED}
    right = {k: v for k, v in b.attrib.items() if k not in IGNORED}
    if left != right:
        print(f"{path}/{a.tag}: {left} against {right}")
        return False
    if (a.text or "").strip() != (b.text or "").strip():
        print(f"{path}/{a.tag}: text differs")
        return False
    if len(a) != len(b):
        print(f"{path}/{a.tag}: {len(a)} children against {len(b)}")
        return False
    return all(same(x, y, f"{path}/{a.tag}") for x, y in zip(a, b))


def keys_pair(root):
    configurations = {c.get("chroma_config_id") for c in root.iter("chroma_key_configuration")}
    for event in root.iter("event"):
        wanted = event.get("chroma_config_id")
        if wanted is not None and wanted not in configurations:
            print(f"chroma_config_id {wanted} names no configuration")
            return False
    return True


expected = ET.parse(sys.argv[1]).getroot()
written = ET.parse(sys.argv[2]).getroot()
sys.exit(0 if same(expected, written, "") and keys_pair(written) else 1)
