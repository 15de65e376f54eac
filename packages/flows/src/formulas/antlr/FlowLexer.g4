// Tokens of the formula language. The order of the rules fixes the token numbers that stored tables and the
// editor's colour mapping rely on: keep it. Keywords match their letters in either case.
lexer grammar FlowLexer;

OR          : [oO] [rR];
XOR         : [xX] [oO] [rR];
AND         : [aA] [nN] [dD];
NOT         : [nN] [oO] [tT];
IS          : [iI] [sS];
NULL        : [nN] [uU] [lL] [lL];
NAN         : [nN] [aA] [nN];
TRUE        : [tT] [rR] [uU] [eE];
FALSE       : [fF] [aA] [lL] [sS] [eE];
SUM         : [sS] [uU] [mM];
AVG         : [aA] [vV] [gG];
MIN         : [mM] [iI] [nN];
MAX         : [mM] [aA] [xX];
STDDEV      : [sS] [tT] [dD] [dD] [eE] [vV];
COUNT       : [cC] [oO] [uU] [nN] [tT];
NUMBERVALUE : [nN] [uU] [mM] [bB] [eE] [rR] [vV] [aA] [lL] [uU] [eE];
DATEVALUE   : [dD] [aA] [tT] [eE] [vV] [aA] [lL] [uU] [eE];
EXACT       : [eE] [xX] [aA] [cC] [tT];

ASSIGN : '=';
EQ     : '==';
NE     : '!=';
LT     : '<';
LE     : '<=';
GT     : '>';
GE     : '>=';
PLUS   : '+';
MINUS  : '-';
MULT   : '*';
DIV    : '/';
MOD    : '%';
POW    : '^';
SIGIL  : '$';
OP     : '(';
CP     : ')';
OB     : '[';
CB     : ']';
DOT    : '.';
COMMA  : ',';
COLON  : ':';

IF : [iI] [fF];

NUMBER
    : DIGIT+ ('.' DIGIT+)? EXPONENT?
    | '.' DIGIT+ EXPONENT?
    ;

STRING : '"' (STRING_LITERAL | ESCAPE_SEQUENCE)* '"';

REFERENCE : '\'' (REFERENCE_LITERAL | REFERENCE_ESCAPE | ESCAPE_SEQUENCE)* '\'';

IDENTIFIER : IDENTIFIER_START IDENTIFIER_PART*;

WHITESPACE : ('\t' | ' ' | NEWLINE)+ -> skip;

fragment ESCAPE_SEQUENCE
    : '\n'
    | '\r'
    | '\\f'
    | '\\b'
    | '\t'
    | '\\v'
    | '\\x' HEX_DIGIT HEX_DIGIT
    | '\\u' HEX_DIGIT HEX_DIGIT HEX_DIGIT HEX_DIGIT
    | '\\u{' HEX_DIGIT_SEQUENCE '}'
    ;
fragment HEX_DIGIT_SEQUENCE : HEX_DIGIT HEX_DIGIT? HEX_DIGIT? HEX_DIGIT? HEX_DIGIT? HEX_DIGIT?;
fragment EXPONENT           : [eE] [+-]? DIGIT+;
fragment HEX_DIGIT          : [A-Fa-f] | DIGIT;
fragment IDENTIFIER_START   : LETTER | '_';
fragment IDENTIFIER_PART    : IDENTIFIER_START | DIGIT;
fragment LETTER             : [A-Za-z];
fragment DIGIT              : [0-9];
fragment NEWLINE            : '\n' | '\r' | '\r\n';
fragment STRING_LITERAL     : ~["\\];
fragment REFERENCE_LITERAL  : ~['\\];
fragment REFERENCE_ESCAPE   : '\\' ['\\];
