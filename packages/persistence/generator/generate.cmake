# veltra_generate_tables(<out-var> SCHEMA_DIR <dir> OUTPUT_DIR <dir> NAMESPACE <ns> INCLUDE_PREFIX <prefix>)
# Runs the table generator over every description under SCHEMA_DIR (tables, views, enums/) and sets <out-var>
# to the generated sources. The outputs follow the file names, so the list is known when CMake configures.
function(veltra_generate_tables out_var)
  cmake_parse_arguments(A "" "SCHEMA_DIR;OUTPUT_DIR;NAMESPACE;INCLUDE_PREFIX" "" ${ARGN})
  file(GLOB entity_files CONFIGURE_DEPENDS ${A_SCHEMA_DIR}/*.json)
  file(GLOB enum_files CONFIGURE_DEPENDS ${A_SCHEMA_DIR}/enums/*.json)
  set(outputs ${A_OUTPUT_DIR}/include/${A_INCLUDE_PREFIX}/tables/schema.h ${A_OUTPUT_DIR}/src/schema.cpp)
  set(sources ${A_OUTPUT_DIR}/src/schema.cpp)
  foreach(f ${entity_files})
    get_filename_component(n ${f} NAME_WE)
    if(n STREQUAL "order")
      continue()
    endif()
    list(APPEND outputs ${A_OUTPUT_DIR}/include/${A_INCLUDE_PREFIX}/tables/${n}.h ${A_OUTPUT_DIR}/src/tables/${n}.cpp)
    list(APPEND sources ${A_OUTPUT_DIR}/src/tables/${n}.cpp)
  endforeach()
  foreach(f ${enum_files})
    get_filename_component(n ${f} NAME_WE)
    list(APPEND outputs ${A_OUTPUT_DIR}/include/${A_INCLUDE_PREFIX}/enums/${n}.h ${A_OUTPUT_DIR}/src/enums/${n}.cpp)
    list(APPEND sources ${A_OUTPUT_DIR}/src/enums/${n}.cpp)
  endforeach()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND veltra_persistence_generator --schema ${A_SCHEMA_DIR} --out ${A_OUTPUT_DIR}
            --namespace ${A_NAMESPACE} --include-prefix ${A_INCLUDE_PREFIX}
    DEPENDS veltra_persistence_generator ${entity_files} ${enum_files}
    COMMENT "Generating table code from ${A_SCHEMA_DIR}"
    VERBATIM)
  set(${out_var} ${sources} PARENT_SCOPE)
endfunction()
