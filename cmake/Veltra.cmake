# Shared helpers for every area.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

set(VELTRA_WARNINGS -Wall -Wextra)
# Address checks call the runtime instead of being expanded inline at every access: the same accesses are checked,
# and the compiler has less code to optimise and emit (a sanitized batch takes a tenth to a sixth less CPU time).
# Every run keeps stack-use-after-return detection off (ASAN_OPTIONS, and the runtime's default), so the fake-stack
# frames each function would take when it is on are not emitted; the stack's own redzones and scopes stay checked.
# Four undefined-behaviour groups are left out everywhere: null and object-size (a null or out-of-bounds access
# still stops under the address checks), alignment and pointer-overflow. They made a third of the CPU time and two
# fifths of the memory of a sanitized library batch (the largest took 108 s with them, 72 s without; leaving out vptr
# as well gained only 5 s more), and a cold test build has to fit a small machine's budget. vptr stays in the
# libraries: a wrong downcast is the one fault of these the address checks miss.
set(VELTRA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
  -fno-sanitize=null,alignment,object-size,pointer-overflow)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND VELTRA_SANITIZER_FLAGS
    --param=asan-instrumentation-with-call-threshold=0 --param=asan-use-after-return=0)
else()
  list(APPEND VELTRA_SANITIZER_FLAGS
    "SHELL:-mllvm -asan-instrumentation-with-call-threshold=0" -fsanitize-address-use-after-return=never)
endif()

if(VELTRA_SANITIZE)
  add_compile_options(${VELTRA_SANITIZER_FLAGS})
  # clang's -Og is its -O1, which took a sanitized library batch of the documents module 111 CPU-s against 48 at
  # -O0 (GCC's -Og: 63); a cold test build has to fit a small machine's budget, so clang compiles all at -O0.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-O0)
  endif()
  # GCC's flow analysis under the sanitizers reports uninitialised reads inside the standard library's regex and
  # function templates that do not happen; the plain builds keep the warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
  # GCC collects its own garbage once a unit's heap passes 128 MiB, and a large sanitized batch spent about an eighth
  # of its compile collecting. From 1 GiB on, a batch takes a tenth to an eighth less CPU and a sixth more peak memory
  # (cmake/JobPools.cmake allows for it); the objects are the same.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options(--param=ggc-min-expand=100 --param=ggc-min-heapsize=1048576)
  endif()
  add_link_options(-fsanitize=address,undefined)
endif()

# A unity build includes sources into one another, and GCC takes an included source for a header: types from the
# anonymous namespace of a source would then be reported as if a header used them.
if(CMAKE_UNITY_BUILD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()

# pkg-config brings -pthread to most targets; give it to every one (and the header below) so the header fits all.
add_compile_options(-pthread)
add_link_options(-pthread)

# The JSON library's header defines two string literal operators ("..."_json, "..."_json_pointer) as inline
# functions; the first parses its text, so every translation unit instantiated the whole parser for character
# pointers at its end, whether it used the literal or not. No source of ours writes those literals. The precompiled
# headers therefore read a copy of the header without them, made here from the installed one; every unit that uses
# a precompiled header gets that copy, and its include guard keeps the library's own header out. When the header's
# text is not the one expected, the library's own header is used. An empty unit took 0.72, 0.83, 1.02 and 1.16
# CPU-s with the four precompiled headers, 0.27, 0.34, 0.57 and 0.61 without the literals; a cold sanitized test
# build 3,189 CPU-s against 3,029 (its 198 units with a precompiled header 3,077 against 2,920).
function(veltra_json_pch_header out)
  set(${out} <nlohmann/json.hpp> PARENT_SCOPE)
  get_target_property(dirs nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  find_file(VELTRA_JSON_INSTALLED_HEADER nlohmann/json.hpp HINTS ${dirs} NO_CACHE)
  if(NOT VELTRA_JSON_INSTALLED_HEADER)
    return()
  endif()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELTRA_JSON_INSTALLED_HEADER})
  file(READ ${VELTRA_JSON_INSTALLED_HEADER} text)
  set(cuts
    "inline namespace literals\n{\ninline namespace json_literals\n{" "}  // namespace literals\n"
    "#if JSON_USE_GLOBAL_UDLS\n" "#endif\n")
  while(cuts)
    list(POP_FRONT cuts first last)
    string(FIND "${text}" "${first}" begin)
    if(begin LESS 0)
      message(STATUS "nlohmann/json: no literal operators found to leave out; the precompiled headers read its header")
      return()
    endif()
    string(SUBSTRING "${text}" ${begin} -1 rest)
    string(FIND "${rest}" "${last}" length)
    if(length LESS 0)
      message(STATUS "nlohmann/json: no literal operators found to leave out; the precompiled headers read its header")
      return()
    endif()
    string(LENGTH "${last}" last_length)
    math(EXPR end "${begin} + ${length} + ${last_length}")
    string(SUBSTRING "${text}" 0 ${begin} head)
    string(SUBSTRING "${text}" ${end} -1 tail)
    set(text "${head}${tail}")
  endwhile()
  string(FIND "${text}" "operator \"\"" literal)
  if(NOT literal EQUAL -1)
    message(STATUS "nlohmann/json: literal operators left after the cut; the precompiled headers read its header")
    return()
  endif()
  set(copy ${CMAKE_BINARY_DIR}/veltra_json/nlohmann_json.hpp)
  # Its own includes still name the library's headers; it is read as a system header, as the library's is. Written
  # only when it changes, so that a new configuration does not rebuild the precompiled headers.
  file(WRITE ${copy}.new "#pragma GCC system_header\n${text}")
  file(COPY_FILE ${copy}.new ${copy} ONLY_IF_DIFFERENT)
  file(REMOVE ${copy}.new)
  set(${out} ${copy} PARENT_SCOPE)
endfunction()
veltra_json_pch_header(VELTRA_JSON_PCH_HEADER)

# Precompiled headers: every target of ours reuses one of four (flags are uniform across the tree, but for
# VELTRA_WIDGET_FLAGS, which a header shares with its users). All hold the standard library and nlohmann/json; a
# target that links gtkmm gets the toolkit headers most of its sources include as well (parsing them took a toolkit
# source two to three CPU-seconds), one that links GoogleTest gets its header. A target sees only what it links,
# and a header joins a list only when measured to pay: every user of a precompiled header rebuilds when it changes
# and pays the template instantiations its headers leave pending.
set(VELTRA_PCH_HEADERS
  <algorithm> <any> <chrono> <coroutine> <cstdint> <deque> <exception> <functional> <map> <memory>
  <mutex> <optional> <set> <stdexcept> <string> <string_view> <unordered_map> <utility> <variant> <vector>
  ${VELTRA_JSON_PCH_HEADER})
# clang only: the standard library's header that warns on our uses of its stable algorithms goes first, with that
# one warning off for its own lines (see the header).
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(PREPEND VELTRA_PCH_HEADERS ${CMAKE_CURRENT_LIST_DIR}/std_tempbuf.h)
endif()
set(VELTRA_PCH_GTK_HEADERS
  <gtkmm/box.h> <gtkmm/button.h> <gtkmm/checkbutton.h> <gtkmm/cssprovider.h> <gtkmm/dialog.h>
  <gtkmm/drawingarea.h> <gtkmm/entry.h> <gtkmm/eventbox.h> <gtkmm/label.h> <gtkmm/overlay.h> <gtkmm/popover.h>
  <gtkmm/scrolledwindow.h> <gtkmm/separator.h> <gtkmm/spinner.h> <gtkmm/stack.h> <gtkmm/stylecontext.h>
  <gtkmm/window.h> <glibmm/main.h> <glibmm/markup.h> <glib.h> <gdk/gdkkeysyms.h> <cairo.h>)
set(VELTRA_PCH_TEST_HEADERS <gtest/gtest.h> ${CMAKE_CURRENT_LIST_DIR}/gtest_instances.h)

function(veltra_pch_target name)
  add_library(${name} OBJECT ${CMAKE_SOURCE_DIR}/cmake/pch.cpp)
  target_precompile_headers(${name} PRIVATE ${ARGN})
  # Without its build time inside, clang's header is the same from build to build, and ccache can key its users.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
  if(CMAKE_CXX_COMPILER_LAUNCHER)
    set_target_properties(${name} PROPERTIES
      CXX_COMPILER_LAUNCHER "${CMAKE_SOURCE_DIR}/cmake/fresh-pch;${CMAKE_CXX_COMPILER_LAUNCHER}")
  endif()
endfunction()

# Every gtkmm class derives virtually from Glib::ObjectBase, so the compiler emits each constructor and destructor
# of our widget classes twice (for the complete object and for a base subobject); with this flag it emits one body
# and two short entries that call it. Sanitized, the second bodies went from 2.8 MB of code to 0.02 MB and the
# widget libraries' code from 80.7 MB to 78.9 MB; the other builds were not measured and keep both bodies. Only the
# widget libraries take it, with their precompiled header so that the two agree: it also makes every unit that
# constructs a standard string stream emit its own copy of the stream's constructor and destructor, and the test
# programs use many streams but define almost no widget classes.
set(VELTRA_WIDGET_FLAGS)
if(VELTRA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VELTRA_WIDGET_FLAGS -fdeclone-ctor-dtor)
endif()

# The tests' own code (every target that compiles with GoogleTest: the test programs, their fixtures and main, the
# journeys, and its precompiled header) is compiled without sanitizer checks; it still links the sanitizer runtime,
# so every check in the libraries it calls runs, and every allocation is tracked wherever it is made or freed. The
# libraries keep their checks. Without optimisation as well: nine of the largest test batches took 549.5 CPU-s
# sanitized, 481.2 without the checks and 458.1 at -O0 too (objects three quarters larger; the test programs' links
# 24 to 27 CPU-s), and every test batch of a cold build 1,709 CPU-s against 1,489. The standard library's container
# annotations, which would need the same setting on both sides, are not enabled in this compiler's library; a
# library binds its own copies of header functions (-Bsymbolic-functions, below), never the test program's.
set(VELTRA_TEST_CODE_FLAGS)
if(VELTRA_SANITIZE)
  set(VELTRA_TEST_CODE_FLAGS -fno-sanitize=address,undefined -O0)
endif()

pkg_check_modules(VELTRA_PCH_GTKMM REQUIRED IMPORTED_TARGET gtkmm-3.0)
veltra_pch_target(veltra_pch ${VELTRA_PCH_HEADERS})
target_link_libraries(veltra_pch PRIVATE nlohmann_json::nlohmann_json)
veltra_pch_target(veltra_gtk_pch ${VELTRA_PCH_HEADERS} ${VELTRA_PCH_GTK_HEADERS})
target_link_libraries(veltra_gtk_pch PRIVATE nlohmann_json::nlohmann_json PkgConfig::VELTRA_PCH_GTKMM)
target_compile_options(veltra_gtk_pch PRIVATE ${VELTRA_WIDGET_FLAGS})
if(VELTRA_BUILD_TESTS)
  find_package(GTest REQUIRED)
  veltra_pch_target(veltra_test_pch ${VELTRA_PCH_HEADERS} ${VELTRA_PCH_TEST_HEADERS})
  target_link_libraries(veltra_test_pch PRIVATE nlohmann_json::nlohmann_json GTest::gtest)
  veltra_pch_target(veltra_gtk_test_pch ${VELTRA_PCH_HEADERS} ${VELTRA_PCH_GTK_HEADERS} ${VELTRA_PCH_TEST_HEADERS})
  target_link_libraries(veltra_gtk_test_pch PRIVATE nlohmann_json::nlohmann_json PkgConfig::VELTRA_PCH_GTKMM
    GTest::gtest)
  target_compile_options(veltra_test_pch PRIVATE ${VELTRA_TEST_CODE_FLAGS})
  target_compile_options(veltra_gtk_test_pch PRIVATE ${VELTRA_TEST_CODE_FLAGS})
  # The GoogleTest instances the test headers declare. Static, so that a shared test-support library takes its own
  # copies, next to its own copy of GoogleTest, as it does without the declarations.
  add_library(veltra_gtest_instances STATIC ${CMAKE_CURRENT_LIST_DIR}/gtest_instances.cpp)
  target_link_libraries(veltra_gtest_instances PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
  set_target_properties(veltra_gtest_instances PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(veltra_gtest_instances PRIVATE ${VELTRA_WARNINGS} ${VELTRA_TEST_CODE_FLAGS})
endif()

# Which of gtkmm ("gtk") and GoogleTest ("test") a target compiles with: what it links itself, and what the targets
# it links pass on to their users (their interface, less what they pass on for linking only), so that its flags and
# those of its precompiled header agree. An imported target is seen only in the folder that made it, so each
# folder's targets note what their imported links bring at the end of that folder; the walk over our own targets
# waits for the end of the configuration.
function(veltra_imported_traits item out)
  set(traits)
  if(item MATCHES "^GTest::")
    list(APPEND traits test)
  endif()
  get_target_property(dirs "${item}" INTERFACE_INCLUDE_DIRECTORIES)
  if(dirs MATCHES "/gtkmm-3\\.0")
    list(APPEND traits gtk)
  endif()
  get_target_property(links "${item}" INTERFACE_LINK_LIBRARIES)
  foreach(link IN LISTS links)
    if(TARGET "${link}")
      veltra_imported_traits("${link}" more)
      list(APPEND traits ${more})
    endif()
  endforeach()
  set(${out} "${traits}" PARENT_SCOPE)
endfunction()

# The targets among a target's links (LINK_LIBRARIES) or among what it passes on (INTERFACE_LINK_LIBRARIES).
function(veltra_pch_links target property out)
  set(links)
  get_target_property(value ${target} ${property})
  foreach(link IN LISTS value)
    if(link MATCHES "^\\$<LINK_ONLY:" OR NOT TARGET "${link}")
      continue()
    endif()
    get_target_property(aliased "${link}" ALIASED_TARGET)
    if(aliased)
      set(link ${aliased})
    endif()
    list(APPEND links "${link}")
  endforeach()
  set(${out} "${links}" PARENT_SCOPE)
endfunction()

function(veltra_pch_note_folder)
  get_directory_property(targets BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      veltra_pch_links(${target} ${property} links)
      set(traits)
      foreach(link IN LISTS links)
        get_target_property(imported ${link} IMPORTED)
        if(imported)
          veltra_imported_traits(${link} more)
          list(APPEND traits ${more})
        endif()
      endforeach()
      set_property(TARGET ${target} PROPERTY VELTRA_IMPORTED_${property} "${traits}")
    endforeach()
  endforeach()
endfunction()

# property: LINK_LIBRARIES for the target itself, INTERFACE_LINK_LIBRARIES for what it passes on.
function(veltra_link_traits target property out)
  get_property(known TARGET ${target} PROPERTY VELTRA_TRAITS_${property} SET)
  if(known)
    get_property(traits TARGET ${target} PROPERTY VELTRA_TRAITS_${property})
    set(${out} "${traits}" PARENT_SCOPE)
    return()
  endif()
  # Marked before the walk, so that a cycle of libraries ends.
  set_property(TARGET ${target} PROPERTY VELTRA_TRAITS_${property} "")
  get_property(traits TARGET ${target} PROPERTY VELTRA_IMPORTED_${property})
  veltra_pch_links(${target} ${property} links)
  foreach(link IN LISTS links)
    get_target_property(imported ${link} IMPORTED)
    if(imported)
      veltra_imported_traits(${link} more)
    else()
      veltra_link_traits(${link} INTERFACE_LINK_LIBRARIES more)
    endif()
    list(APPEND traits ${more})
  endforeach()
  list(REMOVE_DUPLICATES traits)
  set_property(TARGET ${target} PROPERTY VELTRA_TRAITS_${property} "${traits}")
  set(${out} "${traits}" PARENT_SCOPE)
endfunction()

function(veltra_pch_choose)
  veltra_pch_note_folder()
  get_property(targets GLOBAL PROPERTY VELTRA_PCH_USERS)
  foreach(target IN LISTS targets)
    veltra_link_traits(${target} LINK_LIBRARIES traits)
    set(pch veltra)
    if("gtk" IN_LIST traits)
      string(APPEND pch _gtk)
    endif()
    if("test" IN_LIST traits AND TARGET veltra_test_pch)
      string(APPEND pch _test)
      target_link_libraries(${target} PRIVATE veltra_gtest_instances)
      target_compile_options(${target} PRIVATE ${VELTRA_TEST_CODE_FLAGS})
    endif()
    if(pch STREQUAL "veltra_gtk")
      target_compile_options(${target} PRIVATE ${VELTRA_WIDGET_FLAGS})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch}_pch)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL veltra_pch_choose)

# Unity batches are made per source area (the first two folder levels), a few files each, instead of CMake's batches
# over the whole target's list: a file added to one area then changes only that area's later batches, where a shift
# of the whole list made every later batch (and its cache entry) new. What the sources of a batch share is compiled
# once: batches of sixteen took 0.7-0.9 of the CPU time of two of eight, and batches of 32 about 0.8-0.9 of two of
# sixteen (two of the documents module's library batches 78.5 s against 63.7 s merged, four 152.5 s against 120.7;
# two of its test batches 120.7 s against 107.5 s), for about a fifth more memory per job (cmake/JobPools.cmake
# holds the measured peaks). The documents, dossier and tags packages cold, sanitized: 1,161 CPU-s in 35 batches of
# sixteen, 1,000 in 21 of 32 (libraries 518 to 465, tests 643 to 535); areas under sixteen sources do not change.
# A cold build on a small machine is bound by CPU time, so the larger batches pay there; a change to one source
# recompiles twice as much, which the compiler cache keeps to the batches that changed. The presets' batch size
# matters only to targets not grouped here (all of them under sixteen sources): it is 32 so as not to mislead.
if(NOT DEFINED VELTRA_UNITY_BATCH)
  set(VELTRA_UNITY_BATCH 32)
endif()
if(NOT DEFINED VELTRA_UNITY_TEST_BATCH)
  set(VELTRA_UNITY_TEST_BATCH 32)
endif()
# clang at -O0 takes the most memory on these two libraries' batches (2,841 and 2,560 MiB at 32 sources, 1,922 and
# 2,026 at 16, for about a tenth more CPU time on them): halved, so that two compiles fit a small machine.
if(VELTRA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  foreach(target veltra_dynamic_database_manager veltra_document_manager)
    if(NOT DEFINED VELTRA_UNITY_BATCH_${target})
      set(VELTRA_UNITY_BATCH_${target} 16)
    endif()
  endforeach()
endif()
function(veltra_unity_groups target batch)
  get_target_property(unity ${target} UNITY_BUILD)
  if(NOT unity)
    return()
  endif()
  # A target's own size (UNITY_BATCH of veltra_library/veltra_test), or one given for it on the command line.
  get_target_property(own ${target} VELTRA_UNITY_BATCH)
  if(own)
    set(batch ${own})
  endif()
  if(DEFINED VELTRA_UNITY_BATCH_${target})
    set(batch ${VELTRA_UNITY_BATCH_${target}})
  endif()
  get_target_property(sources ${target} SOURCES)
  set(compiled)
  set(keys)
  foreach(src IN LISTS sources)
    if(NOT src MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    get_filename_component(abs ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(dir ${abs} DIRECTORY)
    file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${dir})
    # Two levels (src/database, tests/daos): deep enough to keep areas apart, coarse enough for few batches.
    string(REGEX MATCH "^[^/]*(/[^/]*)?" rel "${rel}")
    string(MAKE_C_IDENTIFIER "g_${rel}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
    list(APPEND compiled "${key}|${src}")
    list(APPEND keys ${key})
  endforeach()
  set(small_areas 0)
  list(REMOVE_DUPLICATES keys)
  foreach(key IN LISTS keys)
    if(count_${key} LESS batch)
      math(EXPR small_areas "${small_areas} + 1")
    endif()
  endforeach()
  # An area smaller than a batch shares batches with the target's other small areas (a file added to one of them
  # shifts only those), so that a target of many small areas is not one translation unit per source, each paying
  # the same headers again.
  set(pooled 0)
  foreach(entry IN LISTS compiled)
    string(REGEX MATCH "^[^|]*" key "${entry}")
    string(REGEX REPLACE "^[^|]*[|]" "" src "${entry}")
    if(small_areas GREATER 1 AND count_${key} LESS batch)
      math(EXPR chunk "${pooled} / ${batch}")
      math(EXPR pooled "${pooled} + 1")
      set(group "small_areas_${chunk}")
    else()
      if(NOT DEFINED seen_${key})
        set(seen_${key} 0)
      endif()
      set(index ${seen_${key}})
      math(EXPR chunk "${index} / ${batch}")
      math(EXPR seen_${key} "${index} + 1")
      # A tail of a source or two joins the area's last full batch instead of paying the headers on its own. A tail
      # of up to a quarter of a batch, joined, made the heaviest step of the build (19 sanitized access-object tests,
      # 5.7 GB): such a tail and the last full batch share two batches evenly instead.
      math(EXPR full "${count_${key}} / ${batch}")
      math(EXPR tail "${count_${key}} % ${batch}")
      math(EXPR quarter "${batch} / 4")
      math(EXPR eighth "${batch} / 8")
      math(EXPR last "(${full} - 1) * ${batch}")
      math(EXPR half "(${batch} + ${tail} + 1) / 2")
      if(full GREATER 0 AND tail GREATER 0 AND NOT tail GREATER quarter)
        if(NOT tail GREATER eighth)
          if(chunk EQUAL full)
            math(EXPR chunk "${full} - 1")
          endif()
        elseif(NOT index LESS last)
          math(EXPR placed "${index} - ${last}")
          if(placed LESS half)
            math(EXPR chunk "${full} - 1")
          else()
            set(chunk ${full})
          endif()
        endif()
      endif()
      set(group "${key}_${chunk}")
    endif()
    set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${group}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

function(veltra_common target)
  # The JSON instances its precompiled header declares.
  target_link_libraries(${target} PRIVATE veltra_json_instances)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "EXECUTABLE")
    # Same code model as the libraries, so that the precompiled headers fit every target.
    set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
  target_compile_options(${target} PRIVATE ${VELTRA_WARNINGS})
  # The precompiled header is chosen once everything is linked (veltra_pch_choose).
  set_property(GLOBAL APPEND PROPERTY VELTRA_PCH_USERS ${target})
  get_directory_property(noted VELTRA_PCH_NOTED)
  if(NOT noted AND NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL CMAKE_SOURCE_DIR)
    set_property(DIRECTORY PROPERTY VELTRA_PCH_NOTED ON)
    cmake_language(DEFER CALL veltra_pch_note_folder)
  endif()
  target_link_libraries(${target} PRIVATE nlohmann_json::nlohmann_json)
endfunction()


# The test build links every library as a shared object: each of its many test programs then holds only its own
# code (linked statically, the sanitized test programs took 36 GB of disk and 750 CPU-seconds of links; shared, 1 GB
# and 75 with the libraries), and a change to a library links that library once instead of every program above it.
# The application build keeps its static packages.
option(VELTRA_SHARED_LIBRARIES "Build the libraries as shared objects (the test build)" OFF)
if(VELTRA_SHARED_LIBRARIES)
  set(VELTRA_LIBRARY_KIND SHARED)
else()
  set(VELTRA_LIBRARY_KIND STATIC)
endif()
# A library calls its own copy of a header function, not the copy a test program compiled and exports: the tests'
# own code is compiled without the checks (VELTRA_TEST_CODE_FLAGS) of the code they test.
set(VELTRA_SHARED_LINK_OPTIONS -Wl,--compress-debug-sections=zlib)
if(VELTRA_SANITIZE)
  list(APPEND VELTRA_SHARED_LINK_OPTIONS -Wl,-Bsymbolic-functions)
endif()

# The JSON library's parser, lexer and serializer are compiled once, here, instead of again in every translation
# unit that parses or prints a value: every precompiled header declares them extern after the library's headers,
# and every target that uses one links this library.
set(VELTRA_JSON_INSTANCES_HEADER ${CMAKE_SOURCE_DIR}/platform/json/include/veltra/platform/json/instances.h)
foreach(pch veltra_pch veltra_gtk_pch veltra_test_pch veltra_gtk_test_pch)
  if(TARGET ${pch})
    target_precompile_headers(${pch} PRIVATE ${VELTRA_JSON_INSTANCES_HEADER})
  endif()
endforeach()
add_library(veltra_json_instances ${VELTRA_LIBRARY_KIND} ${CMAKE_SOURCE_DIR}/platform/json/src/instances.cpp)
target_include_directories(veltra_json_instances PUBLIC ${CMAKE_SOURCE_DIR}/platform/json/include)
target_link_libraries(veltra_json_instances PUBLIC nlohmann_json::nlohmann_json)
target_compile_options(veltra_json_instances PRIVATE ${VELTRA_WARNINGS})
if(VELTRA_SHARED_LIBRARIES)
  set_target_properties(veltra_json_instances PROPERTIES DEFINE_SYMBOL "")
  target_link_options(veltra_json_instances PRIVATE ${VELTRA_SHARED_LINK_OPTIONS})
endif()

# veltra_library(name SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [SHARED] [UNITY_BATCH n])
# The target is veltra_<name>; its public headers live in include/.
function(veltra_library name)
  cmake_parse_arguments(A "SHARED;INTERFACE" "UNITY_BATCH" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(t veltra_${name})
  if(A_INTERFACE)
    add_library(${t} INTERFACE)
    target_include_directories(${t} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${t} INTERFACE ${A_DEPS})
    return()
  endif()
  if(A_SHARED)
    add_library(${t} SHARED ${A_SOURCES})
  else()
    add_library(${t} ${VELTRA_LIBRARY_KIND} ${A_SOURCES})
    if(VELTRA_SHARED_LIBRARIES)
      # Without the <target>_EXPORTS definition the objects are the same as those of a static build (nothing of
      # ours reads it), so both kinds of build share the compiler cache. Mostly debug info, as in the test programs.
      set_target_properties(${t} PROPERTIES DEFINE_SYMBOL "")
      target_link_options(${t} PRIVATE ${VELTRA_SHARED_LINK_OPTIONS})
    endif()
  endif()
  target_include_directories(${t} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${t} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  veltra_common(${t})
  if(A_UNITY_BATCH)
    set_target_properties(${t} PROPERTIES VELTRA_UNITY_BATCH ${A_UNITY_BATCH})
  endif()
  veltra_unity_groups(${t} ${VELTRA_UNITY_BATCH})
endfunction()

# veltra_test(name SOURCES ... DEPS ... [DISPLAY] [ISOLATED] [SHARDS n] [TIMEOUT s] [UNITY_BATCH n]): a GoogleTest executable
# registered with CTest. DISPLAY marks tests that need an X display; scripts/test runs ctest under xvfb-run.
# Each program runs once per shard (one CTest entry, "<name>" or "<name>/<i>"), not once per case: a sanitizer build
# pays its start-up per process. A failing case fails its entry, and the output names it (gtest prints every case
# it runs, so a crash names the last one started). TIMEOUT is for the whole shard. ISOLATED gives every case its own
# process and entry, for programs whose cases cannot share one; VELTRA_TEST_PER_CASE does so for every program.
set(VELTRA_OWN_DISPLAY ${CMAKE_CURRENT_LIST_DIR}/own-display)
include(${CMAKE_CURRENT_LIST_DIR}/TestCosts.cmake)
option(VELTRA_TEST_PER_CASE "Register every test case as its own CTest entry" OFF)
function(veltra_test name)
  if(NOT VELTRA_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "DISPLAY;ISOLATED" "TIMEOUT;SHARDS;UNITY_BATCH" "SOURCES;DEPS" ${ARGN})
  set(t veltra_${name}_tests)
  add_executable(${t} ${A_SOURCES})
  set_target_properties(${t} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${t} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock veltra_test_main)
  # A sanitized test program is mostly relocations and debug info: linked as a fixed-address executable with its
  # debug sections compressed, each takes about half the disk and links faster (sanitizer reports still name lines).
  target_link_options(${t} PRIVATE -no-pie -Wl,--compress-debug-sections=zlib)
  target_include_directories(${t} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  veltra_common(${t})
  if(A_UNITY_BATCH)
    set_target_properties(${t} PROPERTIES VELTRA_UNITY_BATCH ${A_UNITY_BATCH})
  endif()
  veltra_unity_groups(${t} ${VELTRA_UNITY_TEST_BATCH})
  # Tests may read the shipped assets from the stage folder.
  add_dependencies(${t} veltra_assets)
  if(NOT A_SHARDS)
    # About one shard per eight test sources, so that the large programs spread over the cores.
    list(LENGTH A_SOURCES count)
    math(EXPR A_SHARDS "(${count} + 7) / 8")
  endif()
  set(per_case ${VELTRA_TEST_PER_CASE})
  if(A_ISOLATED)
    set(per_case ON)
  endif()
  if(NOT A_TIMEOUT AND per_case)
    set(A_TIMEOUT 300)
  elseif(NOT A_TIMEOUT)
    set(A_TIMEOUT 1200)
  endif()
  set(labels unit)
  set(env)
  if(A_DISPLAY)
    set(labels display)
    # LeakSanitizer's tracer can crash at exit while the toolkit's threads are still running; address and
    # undefined-behaviour checks stay on for these tests. strspn and strcspn go unchecked in every run (the test
    # preset too): the toolkit's style-sheet parser calls them per token, and under the strict string checks each
    # call read the rest of the sheet; no source of ours calls them.
    if(VELTRA_SANITIZE)
      list(APPEND env "ASAN_OPTIONS=detect_leaks=0:strict_string_checks=1:intercept_strspn=0:detect_stack_use_after_return=0")
    endif()
  endif()
  if(per_case)
    # Listing the tests of a sanitizer build can take far longer than the 5 s default on a loaded machine.
    set(props TIMEOUT ${A_TIMEOUT} LABELS "${labels}")
    if(env)
      list(APPEND props ENVIRONMENT "${env}")
    endif()
    gtest_discover_tests(${t} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
      PROPERTIES ${props} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    return()
  endif()
  foreach(i RANGE 1 ${A_SHARDS})
    if(A_SHARDS EQUAL 1)
      set(entry ${name})
      set(shard_env ${env})
    else()
      set(entry ${name}/${i})
      math(EXPR index "${i} - 1")
      set(shard_env ${env} GTEST_TOTAL_SHARDS=${A_SHARDS} GTEST_SHARD_INDEX=${index})
    endif()
    if(A_DISPLAY)
      # Each display program gets an X server of its own: programs sharing one take the focus from each other.
      add_test(NAME ${entry} COMMAND bash ${VELTRA_OWN_DISPLAY} $<TARGET_FILE:${t}> --gtest_color=no
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    else()
      add_test(NAME ${entry} COMMAND ${t} --gtest_color=no WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    endif()
    set_tests_properties(${entry} PROPERTIES TIMEOUT ${A_TIMEOUT} LABELS "${labels}")
    if(DEFINED VELTRA_TEST_COST_${entry})
      set_tests_properties(${entry} PROPERTIES COST ${VELTRA_TEST_COST_${entry}})
    endif()
    if(shard_env)
      set_tests_properties(${entry} PROPERTIES ENVIRONMENT "${shard_env}")
    endif()
  endforeach()
endfunction()
