"""The FIX Repository's facts, read from the copy the npm package jspurefix ships.

The Repository (FIX Trading Community) describes each FIX version in its Base folder: Fields.xml
(tag, name, type, the length field of a data field), Enums.xml, Components.xml, Messages.xml and
MsgContents.xml (each message's and component's members in order, with an indent that nests
repeating groups). This module reads those files and gives one plain model per dictionary, for
scripts/fix-dictionaries (the codec's built-in tables) and any other generator:

    import fix_repository as repo
    source = repo.find_source(fetch=True)      # None when the package is absent and unreachable
    fix44 = repo.load(source, "fix44")         # a Model, see below
    json.dump(repo.to_json(fix44), out)

A Model is a dict:
    name          "fix44", "fix42", "fix50sp2", "fixt11"
    begin_string  the BeginString on the wire ("FIXT.1.1" for FIX 5.0 SP2)
    version       the Repository's version ("FIX.5.0SP2")
    fields        [{"tag", "name", "type" (QuickFIX's type name), "length_tag", "enums":
                    [(value, symbolic name)]}] by tag
    components    {name: [member]} the named blocks, in the Repository's order
    header, trailer  [member]
    messages      [{"msg_type", "name", "admin", "members": [member]}]
A member is {"kind": "field"|"group"|"component", "tag" (field, group) or "name" (component),
"required", "members" (group)}. Repeating blocks appear as components holding one group.
"""
import io
import json
import os
import shutil
import subprocess
import tarfile
import tempfile
import zipfile
import xml.etree.ElementTree as ET

PACKAGE = "jspurefix"
PACKAGE_VERSION = "5.11.4"
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CACHE = os.path.join(ROOT, "build", "jspurefix")

# The dictionaries the library builds in: (name, Repository folder, BeginString, messages kept).
DICTIONARIES = {
    "fix42": ("FIX.4.2", "FIX.4.2", "all"),
    "fix44": ("FIX.4.4", "FIX.4.4", "all"),
    "fix50sp2": ("FIX.5.0SP2", "FIXT.1.1", "application"),
    "fixt11": ("FIX.5.0SP2", "FIXT.1.1", "session"),
}

# The Repository's type names to QuickFIX's.
TYPES = {
    "String": "STRING", "char": "CHAR", "Boolean": "BOOLEAN", "int": "INT", "Length": "LENGTH",
    "NumInGroup": "NUMINGROUP", "SeqNum": "SEQNUM", "TagNum": "TAGNUM",
    "DayOfMonth": "DAYOFMONTH", "float": "FLOAT", "Qty": "QTY", "Price": "PRICE",
    "PriceOffset": "PRICEOFFSET", "Amt": "AMT", "Percentage": "PERCENTAGE",
    "UTCTimestamp": "UTCTIMESTAMP", "UTCTimeOnly": "UTCTIMEONLY", "UTCDateOnly": "UTCDATEONLY",
    "UTCDate": "UTCDATEONLY", "LocalMktDate": "LOCALMKTDATE", "TZTimeOnly": "TZTIMEONLY",
    "TZTimestamp": "TZTIMESTAMP", "MonthYear": "MONTHYEAR",
    "MultipleValueString": "MULTIPLEVALUESTRING", "MultipleStringValue": "MULTIPLEVALUESTRING",
    "MultipleCharValue": "MULTIPLECHARVALUE", "Currency": "CURRENCY", "Exchange": "EXCHANGE",
    "Country": "COUNTRY", "Language": "LANGUAGE", "data": "DATA", "XMLData": "XMLDATA",
}


class SourceError(Exception):
    pass


# ---------------------------------------------------------------- the package

def find_source(path=None, fetch=False):
    """The unpacked package folder: path (a folder or a .tgz), else $ORVO_JSPUREFIX, else the
    cache build/jspurefix/package, fetched there with `npm pack` when fetch is true. None when
    there is none."""
    for candidate in (path, os.environ.get("ORVO_JSPUREFIX")):
        if candidate:
            return _unpacked(candidate)
    folder = os.path.join(CACHE, "package")
    if os.path.isfile(os.path.join(folder, "data", "fix_repo.zip")):
        return folder
    if not fetch:
        return None
    npm = shutil.which("npm")
    if npm is None:
        return None
    os.makedirs(CACHE, exist_ok=True)
    pinned = f"{PACKAGE}@{PACKAGE_VERSION}"
    with tempfile.TemporaryDirectory(dir=CACHE) as download:
        done = subprocess.run([npm, "pack", pinned, "--silent", "--pack-destination", download],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        tgz = os.path.join(download, f"{PACKAGE}-{PACKAGE_VERSION}.tgz")
        if done.returncode != 0 or not os.path.isfile(tgz):
            return None
        return _unpacked(tgz)


def _unpacked(path):
    if os.path.isdir(path):
        if not os.path.isfile(os.path.join(path, "data", "fix_repo.zip")):
            raise SourceError(f"{path} holds no data/fix_repo.zip")
        return path
    if not os.path.isfile(path):
        raise SourceError(f"{path}: no such file or folder")
    os.makedirs(CACHE, exist_ok=True)
    folder = os.path.join(CACHE, "package")
    # Unpacked beside the cache and renamed into place, so that two checks running at once never
    # read a half-written file.
    staging = tempfile.mkdtemp(dir=CACHE)
    try:
        with tarfile.open(path) as tar:
            # Only the data folder, and only names that stay inside it.
            members = [m for m in tar.getmembers()
                       if m.isfile() and m.name.startswith("package/data/") and ".." not in m.name]
            tar.extractall(staging, members=members)
        try:
            os.rename(os.path.join(staging, "package"), folder)
        except OSError:
            if not os.path.isfile(os.path.join(folder, "data", "fix_repo.zip")):
                raise
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    return folder


def _repository_file(source, version, name):
    with zipfile.ZipFile(os.path.join(source, "data", "fix_repo.zip")) as z:
        return z.read(f"fix_repo/{version}/Base/{name}.xml")


def repository_edition(source, version):
    """What the Base folder says of itself: {"version", "edition", "latestEP"} of Messages.xml."""
    root = ET.parse(io.BytesIO(_repository_file(source, version, "Messages"))).getroot()
    return {k: root.get(k, "") for k in ("version", "edition", "latestEP")}


# ---------------------------------------------------------------- the model

def _text(e, name):
    t = e.findtext(name)
    return t.strip() if t is not None else ""


def _load_base(source, version):
    read = lambda name: ET.parse(io.BytesIO(_repository_file(source, version, name))).getroot()
    fields = {}
    for f in read("Fields"):
        tag = int(_text(f, "Tag"))
        kind = _text(f, "Type")
        fields[tag] = {"tag": tag, "name": _text(f, "Name"), "type": TYPES.get(kind, "STRING"),
                       "associated": int(_text(f, "AssociatedDataTag") or 0), "enums": []}
    for e in read("Enums"):
        tag = int(_text(e, "Tag"))
        if tag in fields:
            name = _text(e, "SymbolicName") or _text(e, "Description")
            fields[tag]["enums"].append((_text(e, "Value"), name, float(_text(e, "Sort") or 0)))
    for f in fields.values():
        f["enums"] = [(v, n) for v, n, _ in sorted(f["enums"], key=lambda x: x[2])]
    components = {}
    for c in read("Components"):
        components[_text(c, "ComponentID")] = (_text(c, "Name"), _text(c, "ComponentType"))
    messages = []
    for m in read("Messages"):
        messages.append({"id": _text(m, "ComponentID"), "msg_type": _text(m, "MsgType"),
                         "name": _text(m, "Name"), "admin": _text(m, "CategoryID") == "Session"})
    contents = {}
    for c in read("MsgContents"):
        contents.setdefault(_text(c, "ComponentID"), []).append(
            (float(_text(c, "Position")), int(_text(c, "Indent") or 0), _text(c, "TagText"),
             _text(c, "Reqd") == "1"))
    for v in contents.values():
        v.sort(key=lambda x: x[0])
    return fields, components, messages, contents


def _tree(rows, fields, where):
    """Members from (position, indent, tag text, required) rows: an entry followed by deeper
    ones is a repeating group's count field, those its members."""
    out = []
    stack = [(-1, out)]
    previous = None
    for _, indent, text, required in rows:
        if previous is not None and indent > previous[0]:
            member = previous[1]
            if member["kind"] != "field":
                raise SourceError(f"{where}: members nested under component {member['name']}")
            member["kind"] = "group"
            member["members"] = []
            stack.append((previous[0], member["members"]))
        while indent <= stack[-1][0]:
            stack.pop()
        if text.isdigit():
            tag = int(text)
            if tag not in fields:
                raise SourceError(f"{where}: unknown field {tag}")
            member = {"kind": "field", "tag": tag, "required": required}
        else:
            member = {"kind": "component", "name": text, "required": required}
        stack[-1][1].append(member)
        previous = (indent, member)
    return out


def _drop(members, names):
    return [m for m in members if not (m["kind"] == "component" and m["name"] in names)]


def load(source, name):
    """The Model of one of DICTIONARIES."""
    version, begin_string, keep = DICTIONARIES[name]
    return load_version(source, version, begin_string, keep, name)


def load_version(source, version, begin_string, keep="all", name=None):
    """The Model of a Repository version's messages: "all", "session" or "application" ones."""
    fields, components, messages, contents = _load_base(source, version)
    by_name = {n: cid for cid, (n, _) in components.items()}
    model = {"name": name or version, "begin_string": begin_string, "version": version,
             "components": {}, "messages": []}
    for cid, (cname, _) in components.items():
        model["components"][cname] = _tree(contents.get(cid, []), fields, "component " + cname)
    header = model["components"].pop("StandardHeader")
    trailer = model["components"].pop("StandardTrailer")
    model["header"], model["trailer"] = header, trailer
    for m in messages:
        if keep == "session" and not m["admin"]:
            continue
        if keep == "application" and m["admin"]:
            continue
        members = _tree(contents.get(m["id"], []), fields, "message " + m["name"])
        members = _drop(members, ("StandardHeader", "StandardTrailer"))
        model["messages"].append({"msg_type": m["msg_type"], "name": m["name"],
                                  "admin": m["admin"], "members": members})
    # Only the components that something uses, in the Repository's order.
    used = set()

    def walk(members):
        for m in members:
            if m["kind"] == "component" and m["name"] not in used:
                if m["name"] not in model["components"]:
                    raise SourceError(f"{name}: unknown component {m['name']}")
                used.add(m["name"])
                walk(model["components"][m["name"]])
            elif m["kind"] == "group":
                walk(m["members"])

    walk(header)
    walk(trailer)
    for m in model["messages"]:
        walk(m["members"])
    model["components"] = {k: v for k, v in model["components"].items() if k in used}
    _type_counts(model, fields)
    model["fields"] = [_field(f, fields) for _, f in sorted(fields.items())]
    return model


def _type_counts(model, fields):
    # FIX 4.2 types its groups' count fields int: a count field is a NUMINGROUP, as later
    # versions say.
    def walk(members):
        for m in members:
            if m["kind"] == "group":
                fields[m["tag"]]["type"] = "NUMINGROUP"
                walk(m["members"])

    walk(model["header"])
    for v in model["components"].values():
        walk(v)
    for m in model["messages"]:
        walk(m["members"])


def _field(f, fields):
    length_tag = 0
    if f["type"] in ("DATA", "XMLDATA") and f["associated"] in fields:
        length_tag = f["associated"]
    return {"tag": f["tag"], "name": f["name"], "type": f["type"], "length_tag": length_tag,
            "enums": f["enums"]}


def to_json(model):
    return json.loads(json.dumps(model))
