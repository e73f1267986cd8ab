// The windows' layouts are built from nested panels that touch each other:
// a layout without spacing, and without margins but a given border.
#pragma once

namespace quorvex {

template <class Layout>
Layout* Bare(Layout* layout, int border = 0) {
    layout->setContentsMargins(border, border, border, border);
    layout->setSpacing(0);
    return layout;
}

}  // namespace quorvex
