# The token names NULL, NAN, TRUE, FALSE, MIN and MAX are macros in C and GLib headers; the generated C++ gets a trailing
# underscore on those identifiers (the vocabulary's texts keep the names).
file(GLOB files ${DIR}/*.h ${DIR}/*.cpp)
foreach(f ${files})
  file(READ ${f} text)
  foreach(word NULL TRUE FALSE NAN MIN MAX)
    string(REGEX REPLACE "([^\"A-Za-z0-9_])${word}([^\"A-Za-z0-9_])" "\\1${word}_\\2" text "${text}")
  endforeach()
  file(WRITE ${f} "${text}")
endforeach()
