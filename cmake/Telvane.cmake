# Helpers shared by every folder's CMakeLists.txt.

# The repository root is the include root: #include "platform/win/types.h", "core/ThreadClass.h".
set(TELVANE_ROOT ${CMAKE_SOURCE_DIR})

# Tests built into the sanitizer runs (scripts/test --sanitize ...) join sanitizer_tests; those of them that link
# none of the program (client_core), only the layers under it, also join sanitizer_layer_tests (scripts/test
# --sanitize ... --layers, which CI runs: a sanitizer build of the whole program does not fit its time).
# Tests marked RACE (the program's race tests: threads made to meet on shared records) also join
# sanitizer_race_tests, which CI runs under the thread sanitizer (scripts/test --sanitize thread --races).
if(NOT TARGET sanitizer_tests)
  add_custom_target(sanitizer_tests)
  add_custom_target(sanitizer_layer_tests)
  add_custom_target(sanitizer_race_tests)
endif()

# Test programs are compiled without optimisation: their own code runs once, and optimising it took a third of
# the build. The code under test keeps the build's level.
set(TELVANE_TEST_OPT -O0)

# Sets <out> to TRUE when <target> links <wanted>, directly or through the libraries it links.
function(telvane_links out target wanted)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(t STREQUAL wanted)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
      continue()
    endif()
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(iface ${t} INTERFACE_LINK_LIBRARIES)
    if(iface)
      list(APPEND links ${iface})
    endif()
    foreach(link IN LISTS links)
      # Static libraries hand their private links on as $<LINK_ONLY:name>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT link MATCHES "^\\$<")
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# A program that links the program (client_core) gets the test set-up that registers the application object's
# services, as the program's start-up does.
function(telvane_register_program_services name)
  telvane_links(links_program ${name} client_core)
  if(links_program AND TARGET telvane_program_services)
    target_sources(${name} PRIVATE $<TARGET_OBJECTS:telvane_program_services>)
  endif()
endfunction()

# telvane_test(<name> SOURCES ... [LIBS ...] [LABELS unit|db|ui|sim|e2e ...] [SANITIZE] [RACE] [SERIAL]
#              [TIMEOUT seconds])
# One GoogleTest program; each of its tests becomes a CTest test with the given labels. SANITIZE puts it in
# the sanitizer runs (label "san", and "layer" when it links none of the program); RACE (which implies SANITIZE)
# adds label "race" for the thread sanitizer's run of the program's race tests; SERIAL keeps its tests from
# running beside other tests.
function(telvane_test name)
  cmake_parse_arguments(T "SANITIZE;RACE;SERIAL" "TIMEOUT;SANITIZE_FILTER" "SOURCES;LIBS;LABELS" ${ARGN})
  if(T_RACE)
    set(T_SANITIZE TRUE)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_compile_options(${name} PRIVATE ${TELVANE_TEST_OPT})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${TELVANE_ROOT})
  telvane_register_program_services(${name})
  # One label per test, the labels joined by "_" ("unit_san"): gtest_discover_tests loses list separators in
  # its properties. ctest -L takes a regular expression, so "-L unit" and "-L san" both select "unit_san".
  set(labels ${T_LABELS})
  if(T_SANITIZE)
    list(APPEND labels san)
    add_dependencies(sanitizer_tests ${name})
    telvane_links(links_program ${name} client_core)
    if(NOT links_program)
      list(APPEND labels layer)
      add_dependencies(sanitizer_layer_tests ${name})
    endif()
  endif()
  if(T_RACE)
    list(APPEND labels race)
    add_dependencies(sanitizer_race_tests ${name})
  endif()
  list(JOIN labels "_" label)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Test programs run side by side must not find each other's windows (platform/ui/window_link.h).
  set(props LABELS ${label} TIMEOUT ${T_TIMEOUT} ENVIRONMENT UI_WINDOW_LINK=off)
  if(T_SERIAL)
    list(APPEND props RUN_SERIAL TRUE)
  endif()
  # A thread-sanitizer build's tests read the project's suppressions however they are run (ctest in the build
  # folder as well as scripts/test): Qt is not built with the sanitizer, and what it orders is reported otherwise.
  if(TELVANE_SANITIZE STREQUAL "thread")
    list(APPEND props ENVIRONMENT_MODIFICATION
         "TSAN_OPTIONS=set:halt_on_error=1:second_deadlock_stack=1:suppressions=${TELVANE_ROOT}/tests/tsan.supp")
  endif()
  # SANITIZE_FILTER: in a sanitizer build only these cases (a gtest filter) run; the program's other cases are
  # plain drawing that takes minutes under the sanitizers and tells them nothing.
  set(filter)
  if(TELVANE_SANITIZE AND T_SANITIZE_FILTER)
    set(filter TEST_FILTER ${T_SANITIZE_FILTER})
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_MODE PRE_TEST
    ${filter}
    PROPERTIES ${props})
endfunction()

# telvane_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program under bench/.
function(telvane_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT benchmark_FOUND)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${TELVANE_ROOT})
  telvane_register_program_services(${name})
endfunction()
