#pragma once
// Select graphic rendition: how the parameters of CSI ... m change the pen.

#include "vt/csi_sequence.hpp"
#include "vt/screen_cell.hpp"

namespace remote::vt {

// Applies every parameter in order. Extended colours come in both of xterm's forms:
// 38;5;n and 38;2;r;g;b as separate parameters, and 38:5:n, 38:2:r:g:b and 38:2:space:r:g:b
// as sub-parameters (48 for the background likewise; 58, the underline colour, is consumed).
void apply_sgr(const CsiParams& params, Style& pen);

}  // namespace remote::vt
