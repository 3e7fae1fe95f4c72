# kt_fuzzed(<target> [ALL | path...]): the code of <target> that takes outside bytes apart, which
# the fuzz targets explore (ALL: all of it; a path: a file or a folder of the target's own folder).
# Under KT_FUZZ it gets libFuzzer's full instrumentation, which traces every comparison, where
# the rest of the build only counts edges. Files named here compile outside the unity batches,
# so it comes before kt_unity.
function(kt_fuzzed target)
  if(NOT KT_FUZZ)
    return()
  endif()
  if(ARGN STREQUAL "" OR ARGN STREQUAL "ALL")
    target_compile_options(${target} PRIVATE ${KT_FUZZ_FULL})
    return()
  endif()
  set(files "")
  foreach(p ${ARGN})
    set(p ${CMAKE_CURRENT_SOURCE_DIR}/${p})
    if(IS_DIRECTORY ${p})
      file(GLOB_RECURSE below CONFIGURE_DEPENDS ${p}/*.cpp)
      list(APPEND files ${below})
    elseif(EXISTS ${p})
      list(APPEND files ${p})
    else()
      message(FATAL_ERROR "kt_fuzzed: no ${p}")
    endif()
  endforeach()
  set_source_files_properties(${files} PROPERTIES COMPILE_OPTIONS "${KT_FUZZ_FULL}" KT_OWN_OPTIONS ON)
endfunction()

# kt_library(<folder> [DEPENDS lib...] [PRIVATE lib...] [EXCLUDE file...] [FUZZED ALL | path...])
# One static library per src/ folder, named kt_<folder>, from every .cpp below it. FUZZED: see
# kt_fuzzed.
function(kt_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE;EXCLUDE;FUZZED" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(x ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(srcs)
    add_library(kt_${folder} STATIC ${srcs})
    target_include_directories(kt_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kt_${folder} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE})
    if(ARG_FUZZED)
      kt_fuzzed(kt_${folder} ${ARG_FUZZED})
    endif()
    kt_unity(kt_${folder})
  else()
    # Nothing built here yet: keep the name so that users can link it.
    add_library(kt_${folder} INTERFACE)
    target_include_directories(kt_${folder} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kt_${folder} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# kt_test_suite(<label> [OPTIMIZED file...] [LIBS lib...] [SOURCES file...])
# One GoogleTest program per tests/ folder; every test in it carries the label. The OPTIMIZED
# files compile at the build's level rather than a lower one.
function(kt_test_suite label)
  cmake_parse_arguments(ARG "" "" "OPTIMIZED;LIBS;SOURCES" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB_RECURSE ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT ARG_SOURCES)
    return()
  endif()
  set(exe test_${label})
  add_executable(${exe} ${ARG_SOURCES})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${ARG_LIBS} kt_testsupport GTest::gtest)
  # GoogleTest's assertions carry an else of their own, which GCC takes for a dangling one
  # after a bare if; they are built not to bind to it.
  target_compile_options(${exe} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-else>)
  # Most test code only sets up and compares, while the libraries it calls keep their level;
  # its GoogleTest templates are the largest share of a cold build, nearly all of it code
  # generation. At -O0 both compilers build it in about a third to half the time of -O2 (GCC
  # 0.7 of -O1) and the suites, which mostly wait, run hardly longer. Files whose tests work
  # out reference figures or walk a decoder themselves (OPTIMIZED) keep the build's level: at
  # -O0 they run up to ten times as long. They compile outside the unity batches, after the
  # target's -O0.
  target_compile_options(${exe} PRIVATE -O0)
  foreach(f ${ARG_OPTIMIZED})
    set_source_files_properties(${f} PROPERTIES COMPILE_OPTIONS "${CMAKE_CXX_FLAGS_RELEASE}" KT_OWN_OPTIONS ON)
  endforeach()
  kt_unity(${exe})
  # Each test runs in a process of its own. A position-independent program relocates its
  # pointer tables at every start, and the sanitizers' tables of globals and edges make that up
  # to 900,000 entries: a fixed program starts in about four fifths of the time.
  target_link_options(${exe} PRIVATE -no-pie)
  # ...and starts from a copy of its program made at main: the start of a process is
  # then paid once a run, not once a test (tests/start/TestForks.h).
  set_target_properties(${exe} PROPERTIES CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/tests/kt_test_start)
  add_dependencies(${exe} kt_test_start)
  # The time limit guards against a hang; a sanitized test on two loaded processors takes ten
  # times as long as a plain one.
  set(timeout 120)
  if(KT_SANITIZE)
    set(timeout 600)
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label}
               ENVIRONMENT QT_QPA_PLATFORM=offscreen
               TIMEOUT ${timeout})
endfunction()

# Unity builds. cmake/UnityFiles.txt lists batches of files that compile side by side without a
# name of one reaching another (scripts/unity-batches makes it); each target compiles its files of
# a batch through one generated file that includes them. A file not listed (a new one) compiles on
# its own, so that adding a file never breaks or reshuffles a batch.
# The batch files include by paths relative to themselves: the compiler cache then sees the same
# text in every clone.
option(KT_UNITY "Compile the batches of cmake/UnityFiles.txt as one file each" ON)
file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/UnityFiles.txt KT_UNITY_LINES REGEX "^(--|# alone:|[^#].*)$")
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${CMAKE_SOURCE_DIR}/cmake/UnityFiles.txt)

function(kt_unity target)
  if(NOT KT_UNITY)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(s ${srcs})
    if(NOT IS_ABSOLUTE ${s})
      set(s ${dir}/${s})
    endif()
    file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${s})
    set(in_target_${rel} ON)
  endforeach()
  set(unity_dir ${CMAKE_CURRENT_BINARY_DIR}/KtUnity/${target})
  set(text "")
  set(members "")
  set(count 0)
  set(index 0)
  set(batched "")
  set(files "")
  foreach(line ${KT_UNITY_LINES} "--")
    if(line MATCHES "^# alone:")
      break()
    elseif(line STREQUAL "--")
      # A batch of one is just that file.
      if(count GREATER 1)
        set(out ${unity_dir}/batch_${index}.cpp)
        # Rewritten only when it changed, so that ninja does not recompile an unchanged batch.
        file(WRITE ${out}.new "// Generated by kt_unity from cmake/UnityFiles.txt.\n${text}")
        configure_file(${out}.new ${out} COPYONLY)
        list(APPEND files ${out})
        list(APPEND batched ${members})
        math(EXPR index "${index} + 1")
      endif()
      set(text "")
      set(members "")
      set(count 0)
    elseif(DEFINED in_target_${line})
      # A file with options of its own compiles alone.
      get_source_file_property(own ${CMAKE_SOURCE_DIR}/${line} KT_OWN_OPTIONS)
      if(own)
        continue()
      endif()
      file(RELATIVE_PATH inc ${unity_dir} ${CMAKE_SOURCE_DIR}/${line})
      string(APPEND text "#include \"${inc}\"\n")
      list(APPEND members ${CMAKE_SOURCE_DIR}/${line})
      math(EXPR count "${count} + 1")
    endif()
  endforeach()
  if(files)
    set_source_files_properties(${batched} PROPERTIES HEADER_FILE_ONLY ON)
    target_sources(${target} PRIVATE ${files})
  endif()
endfunction()
