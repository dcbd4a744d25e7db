#pragma once
// The whole framework interface, for the shell. Every other module includes only the parts of
// platform/ it uses.

#include "platform/actions.hpp"
#include "platform/callstream.hpp"
#include "platform/document.hpp"
#include "platform/files.hpp"
#include "platform/input.hpp"
#include "platform/text.hpp"
#include "platform/ui.hpp"
