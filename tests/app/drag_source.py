#!/usr/bin/python3
# A small desktop window that drags the files named on its command line as a file manager does
# (text/uri-list over XDND), for the drop tests. Usage: drag_source.py [--status FILE] X Y FILE...
# With --status it appends what it has seen to FILE, a line each, so that a test drives the drag
# by what happened instead of by guessed delays:
#   shown X Y        mapped; X Y is the middle of its drag handle on the screen
#   entered / left   the pointer came over the handle or left it
#   pressed          button 1 went down on the handle
#   begin            the drag started: it holds the pointer from now on
#   failed RESULT    the drop did not happen (GTK's GtkDragResult, e.g. "no-target")
#   end              the drag ended, after "failed" when it failed
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

args = sys.argv[1:]
status = None
if args[:1] == ["--status"]:
    status = open(args[1], "a", encoding="utf-8")
    args = args[2:]
x, y = int(args[0]), int(args[1])
uris = [GLib.filename_to_uri(path, None) for path in args[2:]]


def report(line):
    if status is not None:
        status.write(line + "\n")
        status.flush()


window = Gtk.Window(title="Brenvo drag source")
window.set_default_size(160, 90)
window.set_keep_above(True)
window.move(x, y)
source = Gtk.Button(label="drag")
source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
source.drag_source_add_uri_targets()
source.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris(uris))


def shown(*_):
    alloc = source.get_allocation()
    _, left, top = source.get_window().get_origin()
    report(f"shown {left + alloc.x + alloc.width // 2} {top + alloc.y + alloc.height // 2}")
    return False


# Reported when idle after the map, so that the window has its place and has been drawn.
window.connect("map-event", lambda *_: GLib.idle_add(shown) and False)
source.connect("enter-notify-event", lambda *_: report("entered"))
source.connect("leave-notify-event", lambda *_: report("left"))
source.connect("button-press-event", lambda widget, event: event.button == 1 and report("pressed"))
source.connect("drag-begin", lambda *_: report("begin"))
source.connect("drag-failed", lambda widget, context, result: report("failed " + result.value_nick))
source.connect("drag-end", lambda *_: report("end"))
window.add(source)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
