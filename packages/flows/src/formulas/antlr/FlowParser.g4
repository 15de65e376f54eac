// The formula language: "=" followed by one expression. Alternatives of `expression` are listed from the
// tightest binding to the loosest; their order is the precedence.
parser grammar FlowParser;

options { tokenVocab = FlowLexer; }

program : ASSIGN statement EOF;

statement : expression;

expression
    : atom                                                    # AtomExpression
    | expression OB expression (COLON expression)? CB         # ListIndexExpression
    | (PLUS | MINUS) expression                               # UnaryPlusOrMinusExpression
    | expression op = POW expression                          # PowerExpression
    | expression op = (MULT | DIV | MOD) expression           # MultiplicationOrDivisionOrModuloExpression
    | expression op = (PLUS | MINUS) expression               # AdditionOrSubtractionExpression
    | expression IS NOT? NAN                                  # IsNaNExpression
    | expression IS NOT? NULL                                 # IsNullExpression
    | expression op = (EQ | NE | LT | LE | GT | GE) expression # ComparisonExpressions
    | NOT expression                                          # NotExpression
    | expression AND expression                               # AndExpression
    | expression XOR expression                               # XorExpression
    | expression OR expression                                # OrExpression
    ;

atom
    : literal
    | parenthesizedExpression
    | conditionalFunctionInvocation
    | scalarFunctionInvocation
    | aggregationFunctionInvocation
    | contextualReference
    | reference
    ;

aggregationFunctionInvocation : supportedAggregationFunctions OP parameterList? CP;

supportedAggregationFunctions : SUM | AVG | MIN | MAX | STDDEV | COUNT | AND | OR;

scalarFunctionInvocation : supportedScalarFunctions OP parameterList? CP;

supportedScalarFunctions : NUMBERVALUE | DATEVALUE | EXACT;

parameterList : expression (COMMA expression)*;

conditionalFunctionInvocation : IF OP expression COMMA expression COMMA expression CP;

parenthesizedExpression : OP expression CP;

literal
    : booleanLiteral
    | NULL
    | NAN
    | numberLiteral
    | stringLiteral
    | listLiteral
    ;

booleanLiteral : TRUE | FALSE;

numberLiteral : NUMBER;

stringLiteral : STRING;

listLiteral : OB (expression (COMMA expression)*)? CB;

reference : referencePartWithNames (DOT referenceRest referencePartWithIndex*)*;

referenceRest
    : referencePartWithNames
    | referencePartWithTsids
    ;

referencePartWithNames : REFERENCE | IDENTIFIER;

referencePartWithTsids : IDENTIFIER COLON NUMBER;

referencePartWithIndex : OB (IDENTIFIER COLON)? NUMBER CB;

contextualReference : SIGIL reference;
