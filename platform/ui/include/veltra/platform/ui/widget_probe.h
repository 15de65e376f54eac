#pragma once
// A test-only view into a running program's windows: when the environment names a socket path in
// VELTRA_UI_PROBE_SOCKET, the program answers each connection on it with a JSON description of every mapped
// window and widget (kind, name, texts, accessible name, state and place on the screen). Tests that drive the
// assembled application from outside, with real pointer and key events, find what to click and check what it shows
// through it. Without the variable nothing listens.
//
// A request is one line: "windows" is answered at once; "settled windows" once the program has handled everything
// queued before the question (the input a test sent, the tasks it started that need no waiting) and then laid out
// and drawn a frame of every window, so the answer shows what that input left on the screen; "settled" answers only
// {"settled": true} then. A program still busy after a second and a half is answered anyway, with "settled": false.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace veltra::platform::ui {

// Starts listening when VELTRA_UI_PROBE_SOCKET is set; call once the toolkit is initialised. Answers whether it
// listens.
bool startWidgetProbeFromEnvironment();

// The object data under which a widget that paints its own text (holding no label) keeps it as a C string; the
// probe reports it as the widget's "text".
inline constexpr const char* kShownTextKey = "veltra-shown-text";

// The object data under which a widget keeps, as a C string, the name the probe reports in place of its toolkit
// name. A toolkit name is also the widget's style id: rows alike but for an id each cannot share one computed style,
// and each costs a whole style lookup.
inline constexpr const char* kProbeNameKey = "veltra-probe-name";

// What the probe answers: {"windows": [{"title", "type", "modal", "active", "x", "y", "w", "h", "widgets": [...]}]}
// with every widget as {"id", "parent", "type", "name", "text", "a11y", "tooltip", "placeholder", "x", "y", "w",
// "h", "sensitive", "focus", "active"} (members without a value are left out; coordinates are the screen's). A tree
// view adds "columns" (the shown columns' titles) and "rows": [{"depth", "cells": [{"text", "active", "sensitive", "x",
// "y", "w", "h"}]}], one cell per shown column, the children of expanded rows after their parent.
nlohmann::json describeWindows();

}  // namespace veltra::platform::ui
