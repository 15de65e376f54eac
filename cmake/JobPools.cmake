# Parallel compile and link jobs bounded by memory as well as by cores. A sanitized test batch takes over 2 GB to
# compile and a test program over 2.5 GB to link, so `-j $(nproc)` on a many-core machine runs out of memory long
# before it runs out of cores. The pools are sized at configure time from the memory the machine has free then
# (MemAvailable), less a reserve for the rest of the system, and from the peak of one job in this configuration
# (measured with VELTRA_JOB_STATS, see tools/build_cost). Links get at most a quarter of the budget (at least one
# link at a time), compiles the rest, so that a full compile pool and a full link pool together still fit.
#
# Overrides: VELTRA_COMPILE_JOB_MIB / VELTRA_LINK_JOB_MIB (peak of one job), VELTRA_BUILD_MEMORY_MIB (the budget
# itself, for a machine shared with other work), VELTRA_COMPILE_JOBS / VELTRA_LINK_JOBS (the pools outright).

# Measured peaks (cold builds with VELTRA_JOB_STATS): with unity batches of 32, the largest (a batch of the documents
# module's tests) took 3,350-3,605 MiB, within the figure below; the same sources in batches of sixteen peaked at
# 3,018 MiB (the documents, dossier and tags packages, library and tests). With batches of sixteen, test batches
# stayed under 3,750 MiB and library batches under 3,450; a sanitized link of the shell's library 3,363 MiB (mold);
# unsanitized debug batches of the access-object tests take about 0.83 of the sanitized peak, unsanitized links
# about 0.84.
# Single cold sanitized compiles (GNU time, maximum resident set): the access-object tests, once one batch of 19
# (5,050-5,080 MiB), now two of 10 and 9 (2,950 and 2,940 MiB); of the largest objects otherwise, a batch of the
# database manager's tests 3,220 MiB, of the authentication controller's library 3,020 MiB. A compile job gets
# the highest figure, 3,750 MiB, and a margin: a batch peaks up to an eighth higher inside a build than alone (the 19
# access-object tests 5,691 MiB there). The sanitized build lets the compiler's collector wait until 1 GiB, which
# raised single peaks by 12-21 % (the database manager's data sources 2,310 to 2,710 MiB): 3,750 becomes about 4,500.
# Batches of 64 (UNITY_BATCH), cold inside a build of two jobs: the documents module's display tests in one batch
# 4,370 MiB (unsanitized test code); its other tests stay at 32, since a batch of 64 of them took 5,120 MiB.
# clang (the test build's compiler, all at -O0), cold inside a build of six jobs, peaked no higher than alone: the
# largest batches of the database manager's and the documents module's libraries took 2,841 and 2,560 MiB in batches
# of 32, 1,922 and 2,026 in the batches of 16 they take under clang (cmake/Veltra.cmake); the largest compile left is
# the documents module's display tests, 2,187 MiB in their batch of 64; links 700 MiB at most (a package's library).
# A 2-core machine with 6.3 GiB free then runs two compiles and a link.
# clang without the sanitizers (the dev build, cold, three compiles at once): the largest batch, of the documents
# module's library, took 1,564 MiB, the largest link (the application library) 2,320 MiB; each with a margin.
if(NOT DEFINED VELTRA_COMPILE_JOB_MIB)
  if(VELTRA_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VELTRA_COMPILE_JOB_MIB 2250)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VELTRA_COMPILE_JOB_MIB 1800)
  elseif(VELTRA_SANITIZE)
    set(VELTRA_COMPILE_JOB_MIB 4800)
  else()
    set(VELTRA_COMPILE_JOB_MIB 4900)
  endif()
endif()
if(NOT DEFINED VELTRA_LINK_JOB_MIB)
  if(VELTRA_SANITIZE AND VELTRA_SHARED_LIBRARIES AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VELTRA_LINK_JOB_MIB 900)
  elseif(VELTRA_SANITIZE AND VELTRA_SHARED_LIBRARIES)
    # With shared libraries the largest link is a package's library (1,280 MiB, mold); test programs stay under 600.
    set(VELTRA_LINK_JOB_MIB 1500)
  elseif(VELTRA_SANITIZE)
    set(VELTRA_LINK_JOB_MIB 3600)
  elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(VELTRA_LINK_JOB_MIB 2600)
  else()
    set(VELTRA_LINK_JOB_MIB 3000)
  endif()
endif()

if(NOT DEFINED VELTRA_BUILD_MEMORY_MIB)
  set(available_kib "")
  if(EXISTS /proc/meminfo)
    file(STRINGS /proc/meminfo meminfo REGEX "^MemAvailable:")
    string(REGEX MATCH "[0-9]+" available_kib "${meminfo}")
  endif()
  if(available_kib)
    math(EXPR available_mib "${available_kib} / 1024")
  else()
    # No MemAvailable (an old kernel or not Linux): take half of the total as free.
    cmake_host_system_information(RESULT total_mib QUERY TOTAL_PHYSICAL_MEMORY)
    math(EXPR available_mib "${total_mib} / 2")
  endif()
  # The desktop, the shells and the compiler driver processes keep some memory besides the jobs themselves.
  set(reserve_mib 1024)
  math(EXPR VELTRA_BUILD_MEMORY_MIB "${available_mib} - ${reserve_mib}")
endif()

cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)

function(veltra_clamp out value low high)
  if(value LESS low)
    set(value ${low})
  elseif(value GREATER high)
    set(value ${high})
  endif()
  set(${out} ${value} PARENT_SCOPE)
endfunction()

if(NOT DEFINED VELTRA_LINK_JOBS)
  math(EXPR links "${VELTRA_BUILD_MEMORY_MIB} / (4 * ${VELTRA_LINK_JOB_MIB})")
  veltra_clamp(VELTRA_LINK_JOBS ${links} 1 ${cores})
endif()
if(NOT DEFINED VELTRA_COMPILE_JOBS)
  math(EXPR compiles "(${VELTRA_BUILD_MEMORY_MIB} - ${VELTRA_LINK_JOBS} * ${VELTRA_LINK_JOB_MIB}) / ${VELTRA_COMPILE_JOB_MIB}")
  veltra_clamp(VELTRA_COMPILE_JOBS ${compiles} 1 ${cores})
endif()

set_property(GLOBAL APPEND PROPERTY JOB_POOLS veltra_compile=${VELTRA_COMPILE_JOBS} veltra_link=${VELTRA_LINK_JOBS})
set(CMAKE_JOB_POOL_COMPILE veltra_compile)
set(CMAKE_JOB_POOL_LINK veltra_link)
# The precompiled header is compiled in the compile pool as well (CMake gives it the compile rule).
message(STATUS "Build jobs: ${VELTRA_COMPILE_JOBS} compiles (${VELTRA_COMPILE_JOB_MIB} MiB each) and "
  "${VELTRA_LINK_JOBS} links (${VELTRA_LINK_JOB_MIB} MiB each) in ${VELTRA_BUILD_MEMORY_MIB} MiB")

# Scripts read the pools from here to pass the matching -j to ninja and to run the tests.
file(WRITE ${CMAKE_BINARY_DIR}/build-jobs.env
  "VELTRA_COMPILE_JOBS=${VELTRA_COMPILE_JOBS}\nVELTRA_LINK_JOBS=${VELTRA_LINK_JOBS}\n")
