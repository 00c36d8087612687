#!/usr/bin/python3
"""Cuts the outlined Material Icons font down to the icons the window draws outlined.

The window draws only the navigation items that are not selected with the outlined
font; the full font (2,000+ icons, WOFF2) cost a Brotli decode and about 2 MB of heap
at every start. The subset keeps the letters the icon names are spelt with and the
ligatures of the listed icons, as plain OpenType (CFF) so it loads without a decode.

  scripts/subset_outlined_icons.py UPSTREAM_FONT OUTPUT.otf

UPSTREAM_FONT: material-icons-outlined.woff2 from @material-design-icons/font 0.14.13.
Needs python3-fonttools and python3-brotli. Add a name to ICONS when a new navigation
item (app/features/shell/NavItems.qml) is added.
"""
import string
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

# The `icon` of each item in NavItems.qml.
ICONS = ["home", "public", "markunread", "card_giftcard", "casino", "settings"]


def main(source: str, target: str) -> None:
    font = TTFont(source, recalcBBoxes=False)
    cmap = font.getBestCmap()
    letters = string.ascii_lowercase + string.digits + "_ "
    glyphs = {cmap[ord(c)] for c in letters if ord(c) in cmap}
    glyphs.update(ICONS)

    options = subset.Options()
    options.layout_features = ["*"]
    options.layout_closure = False  # else every ligature spelt with the letters stays
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.glyph_names = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(glyphs=sorted(glyphs))
    subsetter.subset(font)
    font.flavor = None
    font.save(target)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
