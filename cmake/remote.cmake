# Helpers shared by every directory of the project.

set(REMOTE_SRC_ROOT ${PROJECT_SOURCE_DIR}/apps/remote/src)

# remote_module(NAME DEPS ...): the .cpp files of the calling directory become the static
# library remote_NAME (an interface library when the module is header-only).
function(remote_module name)
    cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(srcs)
        add_library(remote_${name} STATIC ${srcs})
        target_include_directories(remote_${name} PUBLIC ${REMOTE_SRC_ROOT})
        target_link_libraries(remote_${name} PUBLIC ${M_DEPS})
    else()
        add_library(remote_${name} INTERFACE)
        target_include_directories(remote_${name} INTERFACE ${REMOTE_SRC_ROOT})
        target_link_libraries(remote_${name} INTERFACE ${M_DEPS})
    endif()
endfunction()

# remote_test(NAME LIBS ... [LABELS ...]): the .cpp files of the calling directory become one
# GoogleTest program; every test in it is registered with CTest.
function(remote_test name)
    cmake_parse_arguments(T "" "TIMEOUT" "LIBS;LABELS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${srcs})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        REMOTE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        REMOTE_BINARY_DIR="${PROJECT_BINARY_DIR}")
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    if(NOT T_LABELS)
        set(T_LABELS unit)
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# remote_subdirectories(): adds every direct subdirectory that has a CMakeLists.txt, so that a
# new module or test folder needs no edit of its parent.
function(remote_subdirectories)
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/*)
    list(SORT children)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# remote_bench(NAME LIBS ...): the .cpp files of the calling directory become one Google
# Benchmark program. It may use the tests' helpers (tests/support), which report through
# GoogleTest, so it links GoogleTest's library too (not its main).
function(remote_bench name)
    cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
    find_package(benchmark REQUIRED)
    find_package(GTest REQUIRED)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${srcs})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark GTest::gtest)
    target_compile_definitions(${name} PRIVATE REMOTE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
endfunction()

# remote_fuzzer(NAME LIBS ...): the .cpp files of the calling directory become one libFuzzer
# harness, written to fuzz/ in the build tree where the CI smoke run finds it.
function(remote_fuzzer name)
    cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzzers)
    add_dependencies(fuzzers ${name})
endfunction()

# remote_install_program(TARGET [MANUAL FILE.N]): installs the program into the prefix's bin
# and, when given, its manual page (roff, section N from the file's extension), compressed at
# build time, into share/man/manN. Every program the package ships is declared this way, for
# example in a new program's CMakeLists.txt:
#     add_executable(remote-relay main.cpp)
#     remote_install_program(remote-relay MANUAL ${PROJECT_SOURCE_DIR}/apps/remote/data/man/remote-relay.1)
# The tests check each declared manual against its program's --help.
function(remote_install_program target)
    cmake_parse_arguments(P "" "MANUAL" "" ${ARGN})
    install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    if(NOT P_MANUAL)
        return()
    endif()
    get_filename_component(page ${P_MANUAL} NAME)
    get_filename_component(extension ${P_MANUAL} LAST_EXT)
    string(SUBSTRING ${extension} 1 -1 section)
    set(copy ${CMAKE_CURRENT_BINARY_DIR}/man/${page})
    add_custom_command(OUTPUT ${copy}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${P_MANUAL} ${copy}
        COMMAND gzip -9nf ${copy}
        DEPENDS ${P_MANUAL}
        COMMENT "Compressing the manual page ${page}"
        VERBATIM)
    add_custom_target(${target}_manual ALL DEPENDS ${copy}.gz)
    install(FILES ${copy}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    set_property(GLOBAL APPEND PROPERTY REMOTE_MANUALS "${target}=${P_MANUAL}")
endfunction()

# remote_forbid_link(TARGET LIBRARY...): fails the configuration when TARGET links one of the
# libraries, directly or through anything it links. Keeps the layers that must stay free of a
# library (the terminal emulator and the RFB client link no Qt) from gaining it unnoticed.
function(remote_forbid_link target)
    set(seen)
    set(queue ${target})
    while(queue)
        list(POP_FRONT queue current)
        if(current IN_LIST seen)
            continue()
        endif()
        list(APPEND seen ${current})
        if(current IN_LIST ARGN)
            message(FATAL_ERROR "${target} must not link ${current}, but it does through: ${seen}")
        endif()
        if(NOT TARGET ${current})
            continue()
        endif()
        get_target_property(type ${current} TYPE)
        get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            get_target_property(own ${current} LINK_LIBRARIES)
            if(own)
                list(APPEND links ${own})
            endif()
        endif()
        foreach(link ${links})
            # $<LINK_ONLY:x> and similar wrappers still link x.
            string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" link "${link}")
            if(link AND NOT link MATCHES "NOTFOUND$" AND NOT link MATCHES "^\\$<")
                list(APPEND queue ${link})
            endif()
        endforeach()
    endwhile()
endfunction()
