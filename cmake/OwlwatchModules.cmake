# One static library per source folder, so that a folder links only what it depends on
# and the core folders cannot reach Qt.

set(OWLWATCH_WARNINGS -Wall -Wextra -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)

function(owlwatch_apply_flags target)
    target_compile_options(${target} PRIVATE ${OWLWATCH_WARNINGS})
    if(OWLWATCH_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
            # g++ 12 reports -Wrestrict falsely inside std::string at -O2 (its bug 105329).
            target_compile_options(${target} PRIVATE -Wno-error=restrict)
        endif()
    endif()
endfunction()

if(OWLWATCH_SANITIZE)
    add_compile_options(-fsanitize=${OWLWATCH_SANITIZE} -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${OWLWATCH_SANITIZE})
endif()

# owlwatch_core_module(NAME [DEPS ...]): src/NAME/*.cpp as owlwatch_NAME, no Qt.
function(owlwatch_core_module name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
    if(NOT sources)
        # A folder not yet holding code still takes part in the dependency graph.
        add_library(owlwatch_${name} INTERFACE)
        target_include_directories(owlwatch_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(owlwatch_${name} INTERFACE ${ARG_DEPS} Threads::Threads)
        return()
    endif()
    add_library(owlwatch_${name} STATIC ${sources} ${headers})
    target_include_directories(owlwatch_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(owlwatch_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
    set_target_properties(owlwatch_${name} PROPERTIES LINKER_LANGUAGE CXX POSITION_INDEPENDENT_CODE ON)
    owlwatch_apply_flags(owlwatch_${name})
endfunction()

# owlwatch_qt_module(NAME [DEPS ...]): src/NAME/*.cpp as owlwatch_NAME with Qt Widgets.
function(owlwatch_qt_module name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h)
    list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
    if(NOT sources)
        add_library(owlwatch_${name} INTERFACE)
        target_include_directories(owlwatch_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
        target_link_libraries(owlwatch_${name} INTERFACE ${ARG_DEPS} Qt6::Widgets)
        return()
    endif()
    add_library(owlwatch_${name} STATIC ${sources} ${headers})
    set_target_properties(owlwatch_${name} PROPERTIES AUTOMOC ON LINKER_LANGUAGE CXX)
    target_include_directories(owlwatch_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_compile_definitions(owlwatch_${name} PUBLIC QT_NO_CONTEXTLESS_CONNECT
        QT_DISABLE_DEPRECATED_UP_TO=0x060400 QT_NO_KEYWORDS)
    target_link_libraries(owlwatch_${name} PUBLIC ${ARG_DEPS} Qt6::Widgets)
    owlwatch_apply_flags(owlwatch_${name})
endfunction()

# owlwatch_test(NAME [QT] LIBS ...): tests/NAME/*.cpp as NAME_tests, registered with CTest.
function(owlwatch_test name)
    cmake_parse_arguments(ARG "QT" "" "LIBS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
    if(NOT sources)
        return()
    endif()
    if(ARG_QT)
        list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/support/qt_test_main.cpp)
    else()
        list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/support/core_test_main.cpp)
    endif()
    add_executable(${name}_tests ${sources})
    target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${name}_tests PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
    if(ARG_QT)
        target_link_libraries(${name}_tests PRIVATE Qt6::Test)
        set_target_properties(${name}_tests PROPERTIES AUTOMOC ON)
    endif()
    target_compile_definitions(${name}_tests PRIVATE
        OWLWATCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
        OWLWATCH_BINARY_DIR="${CMAKE_BINARY_DIR}"
        OWLWATCH_PROGRAM_DIR="${OWLWATCH_PROGRAM_DIR}")
    owlwatch_apply_flags(${name}_tests)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Tokyo;LC_ALL=C.UTF-8")
endfunction()
