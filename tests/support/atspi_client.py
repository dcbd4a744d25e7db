#!/usr/bin/python3
"""A small screen-reader client for tests: it finds one application on the AT-SPI desktop by
its process id, reads its accessibility tree and performs actions on its nodes through pyatspi,
as assistive technology does.

usage: atspi_client.py --pid PID [--wait SECONDS] COMMAND ...
  tree                           the application and its whole tree
  act NAME ACTION [--role ROLE]  performs the action called ACTION (any case) on the first node
                                 called NAME (and of role ROLE), in depth-first order
  set-text NAME TEXT [--role ROLE]
                                 replaces the text of the first such node through EditableText

Waits up to --wait seconds for the application and the node to appear. Prints one JSON object
on stdout; on failure prints one line on stderr and exits with 1 (2 for bad usage).
"""

import argparse
import json
import sys
import time

import pyatspi
from gi.repository import Atspi

# Deep enough for the application's tree; a cycle in a broken tree cannot run away.
MAX_DEPTH = 32


class ClientError(Exception):
    pass


def find_application(pid, deadline):
    while True:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    # A fresh read on every call: the tree changes under the test.
                    app.set_cache_mask(Atspi.Cache.NONE)
                    return app
            except Exception:  # an application that is going away
                continue
        if time.monotonic() >= deadline:
            names = []
            for i in range(desktop.childCount):
                child = desktop.getChildAtIndex(i)
                names.append(child.name if child is not None else "?")
            raise ClientError(
                "no application with process id %d on the accessibility desktop (found: %s)"
                % (pid, ", ".join(names) or "none"))
        time.sleep(0.05)


def accessible_id(node):
    # Since at-spi2-core 2.34; a toolkit that does not publish one answers an empty text.
    try:
        value = node.get_accessible_id()
    except Exception:
        return None
    return value if value else None


def action_names(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def is_editable(node):
    try:
        node.queryEditableText()
        return True
    except NotImplementedError:
        return False


def describe(node, depth=0):
    states = node.getState().getStates()
    children = []
    if depth < MAX_DEPTH:
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                children.append(describe(child, depth + 1))
    return {
        "name": node.name,
        "role": node.getRoleName(),
        "description": node.description,
        "id": accessible_id(node),
        "states": sorted(pyatspi.stateToString(s) for s in states),
        "actions": action_names(node),
        "text": text_of(node),
        "editable": is_editable(node),
        "children": children,
    }


def find_node(node, name, role, depth=0):
    if node.name == name and (role is None or node.getRoleName() == role):
        return node
    if depth >= MAX_DEPTH:
        return None
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found = find_node(child, name, role, depth + 1)
            if found is not None:
                return found
    return None


def wait_for_node(app, name, role, deadline):
    while True:
        node = find_node(app, name, role)
        if node is not None:
            return node
        if time.monotonic() >= deadline:
            raise ClientError("no node called %r%s in the tree of %r" %
                              (name, "" if role is None else " of role %r" % role, app.name))
        time.sleep(0.05)


def act(app, args, deadline):
    node = wait_for_node(app, args.name, args.role, deadline)
    names = action_names(node)
    for i, action in enumerate(names):
        if action.lower() == args.action.lower():
            if not node.queryAction().doAction(i):
                raise ClientError("the application refused %r on %r" % (action, args.name))
            return {"done": action, "actions": names}
    raise ClientError("%r offers no action %r (it offers: %s)" %
                      (args.name, args.action, ", ".join(names) or "none"))


def set_text(app, args, deadline):
    node = wait_for_node(app, args.name, args.role, deadline)
    try:
        editable = node.queryEditableText()
    except NotImplementedError:
        raise ClientError("%r has no editable text" % args.name)
    if not editable.setTextContents(args.text):
        raise ClientError("the application refused the text for %r" % args.name)
    return {"done": "set-text"}


def main():
    parser = argparse.ArgumentParser(description="AT-SPI test client")
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("--wait", type=float, default=20.0)
    commands = parser.add_subparsers(dest="command", required=True)
    commands.add_parser("tree")
    act_parser = commands.add_parser("act")
    act_parser.add_argument("name")
    act_parser.add_argument("action")
    act_parser.add_argument("--role")
    text_parser = commands.add_parser("set-text")
    text_parser.add_argument("name")
    text_parser.add_argument("text")
    text_parser.add_argument("--role")
    args = parser.parse_args()

    deadline = time.monotonic() + args.wait
    try:
        app = find_application(args.pid, deadline)
        if args.command == "tree":
            result = describe(app)
            result["pid"] = app.get_process_id()
        elif args.command == "act":
            result = act(app, args, deadline)
        else:
            result = set_text(app, args, deadline)
    except ClientError as error:
        print(error, file=sys.stderr)
        return 1
    except Exception as error:  # a D-Bus failure: the application or the bus went away
        print("%s: %s" % (type(error).__name__, error), file=sys.stderr)
        return 1
    json.dump(result, sys.stdout)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
