# kt_library(<folder> [DEPENDS lib...] [PRIVATE lib...] [EXCLUDE file...])
# One static library per src/ folder, named kt_<folder>, from every .cpp below it.
function(kt_library folder)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PRIVATE;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(x ${ARG_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  if(srcs)
    add_library(kt_${folder} STATIC ${srcs})
    target_include_directories(kt_${folder} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kt_${folder} PUBLIC ${ARG_DEPENDS} PRIVATE ${ARG_PRIVATE})
  else()
    # Nothing built here yet: keep the name so that users can link it.
    add_library(kt_${folder} INTERFACE)
    target_include_directories(kt_${folder} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(kt_${folder} INTERFACE ${ARG_DEPENDS})
  endif()
endfunction()

# kt_test_suite(<label> [LIBS lib...] [SOURCES file...])
# One GoogleTest program per tests/ folder; every test in it carries the label.
function(kt_test_suite label)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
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
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label}
               ENVIRONMENT QT_QPA_PLATFORM=offscreen
               TIMEOUT 120)
endfunction()
