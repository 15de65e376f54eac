#pragma once
// The table of formulas with their expected values and errors, in both languages of the error texts. Rows name the
// data of the table's resolver ("Data.Sales", "Agg.Total", ...) and the contextual values $v and $Row.'x y'.

namespace veltra::flows {
namespace {

struct Case {
  const char* formula;
  const char* result;
  const char* english = "";
  const char* portuguese = "";
};

const char* const kNonNumericListEn = "nonNumericType: Non-numeric type \"list\" cannot be used in arithmetic operations";
const char* const kNonNumericListPt = "nonNumericType: Tipo não numérico \"list\" não pode ser usado em operações aritméticas";
const char* const kAggregationEn =
    "requiresAggregation: Multi-value expression requires an aggregation function (SUM, AVG, MIN, MAX, STDDEV, COUNT)";
const char* const kAggregationPt =
    "requiresAggregation: Expressão com múltiplos valores requer uma função de agregação (SUM, AVG, MIN, MAX, STDDEV, "
    "COUNT)";
const char* const kTwoRulesEn =
    "nonNumericType: Non-numeric type \"list\" cannot be used in arithmetic operations; requiresAggregation: "
    "Multi-value expression requires an aggregation function (SUM, AVG, MIN, MAX, STDDEV, COUNT)";
const char* const kDivisionEn = "divisionByZero: Division by zero";
const char* const kDivisionPt = "divisionByZero: Divisão por zero";
const char* const kBoundsEn = "indexOutOfBounds: Index out of bounds";
const char* const kBoundsPt = "indexOutOfBounds: Índice fora dos limites";
const char* const kAmbiguousEn =
    "ambiguousDateOrdering: Two pieces of text that look like dates cannot be ordered. Declare one side as a date, or "
    "use DATEVALUE.";
const char* const kAmbiguousPt =
    "ambiguousDateOrdering: Não é possível ordenar dois textos que parecem datas. Declare um dos lados como data ou "
    "use DATEVALUE.";
const char* const kUnreadableEn = "unresolvedReference: The referenced value could not be read";
const char* const kUnreadablePt = "unresolvedReference: Não foi possível ler o valor referenciado";

const Case kCases[] = {
    // Literals.
    {"=1000", "number:1000"},
    {"=1e3", "decimalNumber:1000.0"},
    {"=1.5", "decimalNumber:1.5"},
    {"=.5", "decimalNumber:0.5"},
    {"=\"a\\x41\"", "text:a\\x41"},
    {"=\"\"", "text:"},
    {"=TRUE", "boolean:true"},
    {"=false", "boolean:false"},
    {"=NULL", "nullType:null"},
    {"=NaN", "nanType:NaN"},
    {"=[1, TRUE, NULL]", "list*:[1, true, null]"},
    {"=[]", "list*:[]"},
    {"=(((7)))", "number:7"},
    {"=99999999999999999999", "unknown:null", "typeMismatch: Error validating formula",
     "typeMismatch: Erro ao validar fórmula"},
    // Logic and tests.
    {"=NOT (1 < NULL)", "boolean:null"},
    {"=TRUE OR (1 < NULL)", "boolean:true"},
    {"=FALSE AND (1 < NULL)", "boolean:false"},
    {"=TRUE AND (1 < NULL)", "boolean:null"},
    {"=FALSE OR FALSE", "boolean:false"},
    {"=TRUE XOR FALSE", "boolean:true"},
    {"=TRUE XOR TRUE", "boolean:false"},
    {"=TRUE XOR (1 < NULL)", "boolean:null"},
    {"=NOT FALSE", "boolean:true"},
    {"=NOT NULL", "unknown:null", "nonBooleanType: Non-boolean type \"nullType\" cannot be used in logical operations",
     "nonBooleanType: Tipo não booleano \"nullType\" não pode ser usado em operações lógicas"},
    {"=1 AND TRUE", "unknown:null", "nonBooleanType: Non-boolean type \"number\" cannot be used in logical operations",
     "nonBooleanType: Tipo não booleano \"number\" não pode ser usado em operações lógicas"},
    {"=1 IS NULL", "boolean:false"},
    {"=NULL is null", "boolean:true"},
    {"=1 IS NOT NULL", "boolean:true"},
    {"=NAN IS NAN", "boolean:true"},
    {"=NAN IS NOT NAN", "boolean:false"},
    {"=NAN+1", "unknown:null", "nonNumericType: Non-numeric type \"nanType\" cannot be used in arithmetic operations",
     "nonNumericType: Tipo não numérico \"nanType\" não pode ser usado em operações aritméticas"},
    {"=(0/0) is nan", "boolean:true", kDivisionEn, kDivisionPt},
    // Arithmetic.
    {"=1+2", "number:3"},
    {"=1+2.0", "decimalNumber:3.0"},
    {"=5-7", "number:-2"},
    {"=3*4", "number:12"},
    {"=7/2", "decimalNumber:3.5"},
    {"=4/2", "decimalNumber:2.0"},
    {"=(-7)%3", "number:2"},
    {"=7%(-3)", "number:1"},
    {"=5.5%2", "decimalNumber:1.5"},
    {"=5%0", "nanType:NaN", kDivisionEn, kDivisionPt},
    {"=5/0.0", "nanType:NaN", kDivisionEn, kDivisionPt},
    {"=2^10", "number:1024"},
    {"=2^(-1)", "decimalNumber:0.5"},
    {"=(-8)^(1/3)", "decimalNumber:NaN"},
    {"=-2^2", "number:4"},
    {"=2^3^2", "number:64"},
    {"=[1,2]^2", "list*:[1.0, 4.0]"},
    {"=2^[1,2]", "unknown:null", kTwoRulesEn, ""},
    {"=[1,2,3]+[10,20]", "list*:[11.0, 22.0, 3.0]"},
    {"=[1,2,3]*[2]", "list*:[2.0, 2.0, 3.0]"},
    {"=[1,2]+1", "list*:[2.0, 3.0]"},
    {"=1+[1,2]", "list*:[2.0, 3.0]"},
    {"=5-[1,2]", "list*:[4.0, 3.0]"},
    {"=[0.1]+0", "list*:[0.10000000149011612]"},
    {"=[4,0]/2", "list*:[2.0, 0.0]"},
    {"=[-7,7]%3", "list*:[2.0, 1.0]"},
    {"=2/[4,0]", "nanType:NaN", kDivisionEn, kDivisionPt},
    {"=[1,NULL]+1", "list*:[2.0, NaN]"},
    {"=[1,\"a\"]+1", "unknown:null", kNonNumericListEn, kNonNumericListPt},
    {"=\"5\"+1", "unknown:null", "nonNumericType: Non-numeric type \"text\" cannot be used in arithmetic operations",
     "nonNumericType: Tipo não numérico \"text\" não pode ser usado em operações aritméticas"},
    {"=-NULL", "unknown:null", "nonNumericType: Non-numeric type \"nullType\" cannot be used in arithmetic operations",
     "nonNumericType: Tipo não numérico \"nullType\" não pode ser usado em operações aritméticas"},
    {"=+5", "number:5"},
    {"=-5.5", "decimalNumber:-5.5"},
    // Operands are checked before the gate: the NaN of the division is refused too.
    {"=(1/0)+1", "unknown:null",
     "divisionByZero: Division by zero; nonNumericType: Non-numeric type \"nanType\" cannot be used in arithmetic "
     "operations",
     "divisionByZero: Divisão por zero; nonNumericType: Tipo não numérico \"nanType\" não pode ser usado em operações "
     "aritméticas"},
    {"=9223372036854775807+1", "number:-9223372036854775808"},
    {"=1e400-1e400", "nanType:NaN"},
    {"=1/1e400", "decimalNumber:0.0"},
    {"=1e400*0", "nanType:NaN"},
    // List indexing.
    {"=[10,20,30][2]", "list*:[20]"},
    {"=[10,20,30][2:3]", "list*:[20, 30]"},
    {"=[10,20,30][3:2]", "multipleOptionEntry*:[]"},
    {"=[10,20,30][2.9]", "list*:[20]"},
    {"=[10,20,30][0]", "unknown:null", kBoundsEn, kBoundsPt},
    {"=[10,20,30][4]", "unknown:null", kBoundsEn, kBoundsPt},
    {"=[10,20,30][1:4]", "unknown:null", kBoundsEn, kBoundsPt},
    {"=[10,20][1e400]", "unknown:null", kBoundsEn, kBoundsPt},
    {"=5[1]", "unknown:null", "nonListType: Non-list type \"number\" cannot be used as a list",
     "nonListType: Tipo não lista \"number\" não pode ser usado como lista"},
    {"=[1,2][[1]]", "unknown:null", kTwoRulesEn, ""},
    // Comparisons.
    {"=1==1.0", "boolean:true"},
    {"=0==-0.0", "boolean:true"},
    {"=2>=3", "boolean:false"},
    {"=2<=2", "boolean:true"},
    {"=2>1.5", "boolean:true"},
    {"=NAN==NAN", "boolean:false"},
    {"=NAN!=NAN", "boolean:true"},
    {"=1e400==1e400", "boolean:false"},
    {"=1e400!=1e400", "boolean:true"},
    {"=1e400>1", "boolean:null"},
    {"=\"abc\"==\"ABC\"", "boolean:true"},
    {"=\"a\"<\"B\"", "boolean:true"},
    {"=\"ÁGUA\"==\"água\"", "boolean:true"},
    {"=\"5\"==5", "boolean:false"},
    {"=\"5\"<5", "boolean:null"},
    {"=\"2024-01-05\"==DATEVALUE(\"2024-01-05\")", "boolean:true"},
    {"=\"2024-01-05\"<=DATEVALUE(\"2024-01-05\")", "boolean:true"},
    {"=\"06/01/2024\">DATEVALUE(\"2024-01-05\")", "boolean:true"},
    {"=\"2024-01-05\"<\"2024-01-06\"", "unknown:null", kAmbiguousEn, kAmbiguousPt},
    {"=\"2024-1-5\"<\"2024-1-6\"", "unknown:null", kAmbiguousEn, kAmbiguousPt},
    {"=\"2024-01-05\"==\"2024-01-06\"", "boolean:false"},
    {"=\"2024-01-05\"==\"2024-01-05T00:00\"", "boolean:false"},
    {"=NULL==NULL", "boolean:true"},
    {"=NULL!=1", "boolean:true"},
    {"=NULL<1", "boolean:null"},
    {"=TRUE==TRUE", "boolean:true"},
    {"=TRUE<FALSE", "boolean:null"},
    {"=[1]==1", "unknown:null", kAggregationEn, kAggregationPt},
    // IF and the scalar functions.
    {"=IF(TRUE, 1, 2)", "number:1"},
    {"=if(FALSE, 1, [1,2])", "list*:[1, 2]"},
    {"=IF(TRUE, 1, 1/0)", "unknown:null", kDivisionEn, kDivisionPt},
    {"=IF(1 < NULL, 1, 2)", "unknown:null", "nonBooleanType: IF function condition must be a boolean",
     "nonBooleanType: A condição da função IF deve ser um booleano"},
    {"=IF(1, 2, 3)", "unknown:null", "nonBooleanType: Non-boolean type \"number\" cannot be used in logical operations",
     "nonBooleanType: Tipo não booleano \"number\" não pode ser usado em operações lógicas"},
    {"=EXACT(\"abc\", \"ABC\")", "boolean:false"},
    {"=exact(\"abc\", \"abc\")", "boolean:true"},
    {"=EXACT(\"a\")", "unknown:null", "invalidArgumentCount: Invalid argument count; expected EXACT(a, b)",
     "invalidArgumentCount: Número de argumentos inválido; esperado EXACT(a, b)"},
    {"=EXACT(1, \"1\")", "unknown:null", "invalidArgumentValue: The EXACT function expects text, but got \"number\"",
     "invalidArgumentValue: A função EXACT espera texto, mas recebeu \"number\""},
    {"=DATEVALUE(\"05/01/2024\")", "date:05/01/2024"},
    {"=DateValue(\"2024-02-29\")", "date:29/02/2024"},
    {"=DATEVALUE(\"2023-02-30\")", "unknown:null", "invalidArgumentValue: \"2023-02-30\" is not a date",
     "invalidArgumentValue: \"2023-02-30\" não é uma data"},
    {"=DATEVALUE()", "unknown:null", "invalidArgumentCount: Invalid argument count; expected DATEVALUE(text)",
     "invalidArgumentCount: Número de argumentos inválido; esperado DATEVALUE(text)"},
    {"=NUMBERVALUE(\"1.234,5\", \",\", \".\")", "decimalNumber:1234.5"},
    {"=NUMBERVALUE(\"1.234,5\", \",\")", "unknown:null", "invalidArgumentValue: \"1.234,5\" is not a number",
     "invalidArgumentValue: \"1.234,5\" não é um número"},
    {"=NUMBERVALUE(\"1,5\", \",\", \",\")", "unknown:null", "invalidArgumentValue: \"1,5\" is not a number",
     "invalidArgumentValue: \"1,5\" não é um número"},
    {"=NUMBERVALUE(\"007\")", "number:7"},
    {"=NUMBERVALUE(\"1e3\")", "decimalNumber:1000.0"},
    {"=NUMBERVALUE(\"1\u00A0234\", \".\", \" \")", "number:1234"},
    {"=NUMBERVALUE()", "unknown:null",
     "invalidArgumentCount: Invalid argument count; expected NUMBERVALUE(text, [decimal], [group])",
     "invalidArgumentCount: Número de argumentos inválido; esperado NUMBERVALUE(text, [decimal], [group])"},
    // Aggregations.
    {"=SUM()", "unknown:null", "invalidArgumentCount: SUM requires at least one argument",
     "invalidArgumentCount: SUM requer pelo menos um argumento"},
    {"=SUM(1,2,3)", "number:6"},
    {"=SUM(1, 2.5)", "decimalNumber:3.5"},
    {"=SUM([1,2],3)", "unknown:null", "invalidArgumentCount: SUM cannot mix list arguments with scalar arguments",
     "invalidArgumentCount: SUM não pode misturar argumentos de lista com argumentos escalares"},
    {"=SUM([1],[2])", "unknown:null", "invalidArgumentCount: SUM accepts only a single list argument",
     "invalidArgumentCount: SUM aceita apenas um único argumento de lista"},
    {"=SUM([])", "number:0"},
    {"=AND([])", "number:0"},
    {"=AVG([1,2])", "decimalNumber:1.5"},
    {"=AVG([2,2])", "decimalNumber:2.0"},
    {"=AVG(2, 4)", "decimalNumber:3.0"},
    {"=STDDEV([5])", "decimalNumber:0.0"},
    {"=STDDEV([2,4,4,4,5,5,7,9])", "decimalNumber:2.138089935299395"},
    {"=SUM([1,NULL])", "decimalNumber:NaN"},
    // A list's integers, numeric texts among them, stay an integer sum until a decimal comes.
    {"=SUM([1, \"2\", 3])", "number:6"},
    {"=SUM([1, \"2\", 2.5, 4, \"0.5\"])", "decimalNumber:10.0"},
    {"=MIN(3, 1.5, 2)", "decimalNumber:1.5"},
    {"=MAX(3, 1.5)", "number:3"},
    {"=MAX([1, NULL])", "decimalNumber:NaN"},
    {"=COUNT([1,NULL,3])", "number:3"},
    {"=COUNT(1,2)", "number:2"},
    {"=count(\"a\", NULL)", "number:2"},
    {"=AND(TRUE, 1 < NULL)", "boolean:null"},
    {"=AND(TRUE, FALSE, 1 < NULL)", "boolean:false"},
    {"=OR(FALSE, 1 < NULL)", "boolean:null"},
    {"=OR(TRUE, 1 < NULL)", "boolean:true"},
    {"=OR([FALSE, FALSE])", "boolean:false"},
    {"=AND([TRUE,TRUE])", "boolean:true"},
    {"=AND([TRUE,NULL])", "number:0",
     "aggregationNonBoolean: AND requires boolean arguments, got non-boolean values in list",
     "aggregationNonBoolean: AND requer argumentos booleanos, mas obteve valores não booleanos na lista"},
    {"=AND(1)", "number:0", "aggregationNonBoolean: AND requires boolean arguments, got \"number\"",
     "aggregationNonBoolean: AND requer argumentos booleanos, mas obteve \"number\""},
    {"=SUM(\"a\")", "number:0", "aggregationNonNumeric: SUM requires numeric arguments, got \"text\"",
     "aggregationNonNumeric: SUM requer argumentos numéricos, mas obteve \"text\""},
    {"=SUM([1,\"a\"])", "number:0",
     "aggregationNonNumeric: SUM requires numeric arguments, got non-numeric values in list",
     "aggregationNonNumeric: SUM requer argumentos numéricos, mas obteve valores não numéricos na lista"},
    // Data references and contextual references.
    {"=Data.Sales", "list*:[1, 2, 3]"},
    {"=SUM(Data.Sales)", "number:6"},
    {"=Data.Sales[1:2]", "list*:[1, 2]"},
    {"=Data.Sales[i:2]", "number:2"},
    {"=Data.ac_id:5.id:7 * 2", "number:24"},
    {"=Data.'Total sales'", "decimalNumber:2.5"},
    {"=Data.Code", "number:7"},
    {"=Data.Code == 7", "boolean:true"},
    {"=EXACT(Data.Code, \"007\")", "boolean:true"},
    {"=AND(Data.Flags)", "boolean:true"},
    {"=Data.Day == \"2024-01-05\"", "boolean:true"},
    {"=SUM(Agg.Total)", "number:42"},
    {"=SUM(Agg.Total, 1)", "number:6"},
    {"=Agg.Total", "number:5"},
    {"=$v + 1", "number:42"},
    {"=$Row.'x y' * 2", "number:6"},
    {"=Bad.Path", "unknown:null", "unresolvedReference: No resolver found for path Bad.Path",
     "unresolvedReference: No resolver found for path Bad.Path"},
    {"=Self.Loop", "unknown:null", "circularReference: Circular reference detected",
     "circularReference: Referência circular detetada"},
    {"=Broken.Value", "unknown:null", kUnreadableEn, kUnreadablePt},
    {"=Unresolved.Formula", "unknown:null", kUnreadableEn, kUnreadablePt},
    {"=$missing.x", "unknown:null", "unresolvedReference: Unresolved contextual reference: $missing.x",
     "unresolvedReference: Unresolved contextual reference: $missing.x"},
    // A path written wrongly is an error of the formula.
    {"=Data.ac_id:5.Total", "unknown:null", "unresolvedReference: Path cannot have both named and TSID components",
     "unresolvedReference: Path cannot have both named and TSID components"},
    {"=$row.x:1", "unknown:null", "unresolvedReference: Unsupported namespace: x",
     "unresolvedReference: Unsupported namespace: x"},
    {"=SUM(", "unknown:null", "unresolvedReference: Syntax error in formula",
     "unresolvedReference: Erro de sintaxe na fórmula"},
};

}  // namespace
}  // namespace veltra::flows
