# Settings every target of the project shares: language level, warnings, Qt's strict
# string defines, hidden visibility, ccache and precompiled headers.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_AUTOMOC ON)
if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()
# Executables and shared libraries side by side, so the host finds the module and its
# support libraries next to itself, as the suite's installation lays them out.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    # The sloppiness lets ccache serve objects built with precompiled headers. Paths are hashed
    # relative to the source root, and the build folder is left out of the hash, so a clone at
    # another place (a fresh CI checkout) hits the objects another clone stored.
    set(CMAKE_CXX_COMPILER_LAUNCHER
        ${CMAKE_COMMAND} -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1
        ${CCACHE_PROGRAM})
endif()

# KFERROX_SANITIZE=address,undefined builds everything with those sanitizers; any finding stops
# the program (see scripts/test.sh for the run-time options and the suppressions).
set(KFERROX_SANITIZE "" CACHE STRING "Sanitizers to build with, e.g. address,undefined (empty: none)")
if(KFERROX_SANITIZE)
    add_compile_options(-fsanitize=${KFERROX_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${KFERROX_SANITIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # GCC's flow analysis is confused by the sanitizers' checks; the normal build warns for real.
        add_compile_options(-Wno-maybe-uninitialized)
    endif()
endif()

# KFERROX_FUZZ: every target is built with libFuzzer's coverage and the address and undefined
# behaviour sanitizers; the harnesses of fuzz/ link libFuzzer itself.
if(KFERROX_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "KFERROX_FUZZ needs clang (configure with -DCMAKE_CXX_COMPILER=clang++)")
    endif()
    if(KFERROX_SANITIZE)
        message(FATAL_ERROR "KFERROX_FUZZ brings its own sanitizers; leave KFERROX_SANITIZE empty")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

set(KFERROX_QT_COMPONENTS Core Network Sql Test Xml)
if(KFERROX_WITH_WIDGETS)
    list(APPEND KFERROX_QT_COMPONENTS Gui Widgets PrintSupport)
endif()
find_package(Qt6 6.4 REQUIRED COMPONENTS ${KFERROX_QT_COMPONENTS})
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(SQLite3 REQUIRED)
if(KFERROX_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
if(KFERROX_BUILD_BENCH)
    find_package(benchmark REQUIRED)
endif()

add_library(kferrox_common INTERFACE)
target_compile_features(kferrox_common INTERFACE cxx_std_20)
target_compile_options(kferrox_common INTERFACE -Wall -Wextra)
target_compile_definitions(kferrox_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CAST_TO_ASCII
    QT_NO_CAST_FROM_BYTEARRAY
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH
    QT_USE_QSTRINGBUILDER)

# Precompiled headers: one per kind of target (engine, windows), built once and reused by every
# target of that kind, so the build neither compiles nor stores a copy per target.
set(KFERROX_PCH_CORE <QtCore/QString> <QtCore/QStringList> <QtCore/QList> <QtCore/QHash> <QtCore/QMap>
                     <QtCore/QByteArray> <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QObject>
                     <memory> <functional> <optional> <vector> <string>)
add_library(kf_pch_core STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
target_link_libraries(kf_pch_core PUBLIC kferrox_common Qt6::Core)
target_precompile_headers(kf_pch_core PRIVATE ${KFERROX_PCH_CORE})
if(KFERROX_WITH_WIDGETS)
    add_library(kf_pch_widgets STATIC ${PROJECT_SOURCE_DIR}/cmake/pch.cpp)
    target_link_libraries(kf_pch_widgets PUBLIC kferrox_common Qt6::Widgets)
    target_precompile_headers(kf_pch_widgets PRIVATE ${KFERROX_PCH_CORE}
        <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QLabel> <QtWidgets/QPushButton> <QtWidgets/QLayout>)
endif()

# kferrox_use_pch(target [WIDGETS])
function(kferrox_use_pch target)
    if("WIDGETS" IN_LIST ARGN AND KFERROX_WITH_WIDGETS)
        target_precompile_headers(${target} REUSE_FROM kf_pch_widgets)
    else()
        target_precompile_headers(${target} REUSE_FROM kf_pch_core)
    endif()
endfunction()

# kferrox_add_library(name [WIDGETS] SOURCES ... [LIBS ...]): one static library per folder.
function(kferrox_add_library name)
    cmake_parse_arguments(ARG "WIDGETS" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC kferrox_common Qt6::Core ${ARG_LIBS})
    if(ARG_WIDGETS)
        target_link_libraries(${name} PUBLIC Qt6::Widgets)
        kferrox_use_pch(${name} WIDGETS)
    else()
        kferrox_use_pch(${name})
    endif()
endfunction()
