#pragma once
// The generated lexer and parser. The generated names NULL, NAN, TRUE, FALSE, MIN and MAX carry a trailing underscore, since
// C and GLib headers define those words as macros.

#include <antlr4-runtime.h>

#include "antlr/generated/FlowLexer.h"
#include "antlr/generated/FlowParser.h"
#include "antlr/generated/FlowParserBaseVisitor.h"
