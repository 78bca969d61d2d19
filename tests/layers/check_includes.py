#!/usr/bin/env python3
"""Checks the include graph of stockdesk's layers.

Every quoted include of a layer's file must be a header of the layer itself, of a layer it
declares (sd_layer(... DEPENDS ...) in stockdesk/CMakeLists.txt, also indirectly), or of a
library outside stockdesk (sharedkit). No include climbs out of its folder with "..". The data
layer and the stores hold no widgets. Areas (the window libraries between frame and session) do
not build on each other, with the exceptions listed in AREA_USES: the personnel area declares
labels for its TSC printer class and may include that header only. Prints every breach and exits
1 when there is one.
"""
import os
import re
import sys

root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "stockdesk")
cmake = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()

layers = {}
for m in re.finditer(r"^sd_layer\((\w+)(.*?)\)\s*$", cmake, re.M | re.S):
    name, rest = m.group(1), m.group(2)
    deps = []
    d = re.search(r"DEPENDS((?:\s+\w+)+?)(?:\s+LIBS|\s*$)", rest, re.S)
    if d:
        deps = d.group(1).split()
    layers[name] = deps

def closure(name, seen=None):
    seen = set() if seen is None else seen
    for d in layers.get(name, []):
        if d not in seen:
            seen.add(d)
            closure(d, seen)
    return seen

owner = {}
for name in layers:
    for f in os.listdir(os.path.join(root, name)):
        if f.endswith(".h"):
            owner.setdefault(f, name)

widget_free = {"data", "stores"}

# The layers below the areas and the shell above them; every other layer is an area.
base_layers = {"data", "stores", "grid", "frame"}
shell_layers = {"session"}
# area -> {area it may declare: headers of that area it may include}
AREA_USES = {
    "personnel": {"labels": {"tscprinter.h"}},
}
widget_headers = re.compile(r"^Q(Widget|Dialog|MessageBox|MainWindow|Action|Menu|ToolBar|ComboBox|LineEdit|"
                            r"Label|PushButton|TableView|TreeView|TreeWidget|Application|MdiArea|MdiSubWindow|"
                            r"FileDialog|PrintPreviewDialog|PrintDialog)$")
ui_quoted = {"messageservice.h", "waitcursor.h"}

breaches = []
areas = {n for n in layers if n not in base_layers | shell_layers}
for name in sorted(areas):
    for dep in layers[name]:
        if dep in areas and dep not in AREA_USES.get(name, {}):
            breaches.append(f"CMakeLists.txt: area {name} may not build on area {dep}")

for name in layers:
    allowed = {name} | closure(name)
    folder = os.path.join(root, name)
    for f in sorted(os.listdir(folder)):
        if not f.endswith((".h", ".cpp")):
            continue
        for n, line in enumerate(open(os.path.join(folder, f), encoding="utf-8"), 1):
            m = re.match(r'\s*#\s*include\s*([<"])([^>"]+)[>"]', line)
            if not m:
                continue
            kind, inc = m.groups()
            where = f"{name}/{f}:{n}"
            if ".." in inc.split("/"):
                breaches.append(f"{where}: climbs out of its folder: {inc}")
                continue
            if kind == '"':
                base = os.path.basename(inc)
                layer = owner.get(base)
                if layer and layer not in allowed:
                    breaches.append(f"{where}: {name} may not include {inc} of layer {layer}")
                elif (layer and name in areas and layer in areas and layer != name
                      and base not in AREA_USES.get(name, {}).get(layer, set())):
                    breaches.append(f"{where}: area {name} may not include {inc} of area {layer}")
                if name in widget_free and base in ui_quoted:
                    breaches.append(f"{where}: {name} holds no user interface: {inc}")
            elif name in widget_free and widget_headers.match(inc):
                breaches.append(f"{where}: {name} holds no widgets: <{inc}>")

for b in breaches:
    print(b)
print(f"{len(layers)} layers checked, {len(breaches)} breaches")
sys.exit(1 if breaches else 0)
