#!/usr/bin/python3
# A small desktop window that drags the files named on its command line as a file manager does
# (text/uri-list over XDND), for the drop tests. Usage: drag_source.py X Y FILE...
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

x, y = int(sys.argv[1]), int(sys.argv[2])
uris = [GLib.filename_to_uri(path, None) for path in sys.argv[3:]]

window = Gtk.Window(title="Brenvo drag source")
window.set_default_size(160, 90)
window.set_keep_above(True)
window.move(x, y)
source = Gtk.Button(label="drag")
source.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY)
source.drag_source_add_uri_targets()
source.connect("drag-data-get", lambda widget, context, data, info, time: data.set_uris(uris))
window.add(source)
window.connect("destroy", Gtk.main_quit)
window.show_all()
Gtk.main()
