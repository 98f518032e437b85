# Precompiled system headers (the standard library, Qt and, for the tests, GoogleTest): nine tenths of what a
# translation unit here parses. A clean build compiles in about half the time. Off by default where a
# compiler launcher (ccache) is set: ccache caches no compile that reads a precompiled header, and its hits are
# faster still. A build with them does not notice a source that forgets a system include; one without does.
if(CMAKE_CXX_COMPILER_LAUNCHER)
  set(st_pch_default OFF)
else()
  set(st_pch_default ON)
endif()
option(SCREENTAKE_PCH "Precompile the system headers" ${st_pch_default})

# No X11, xcb, FFmpeg or PulseAudio header: their macros (None, Bool, Status) and C linkage stay with the
# sources that ask for them.
set(ST_PCH_STD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <cstdint> <cstdio> <cstdlib> <cstring>
  <deque> <filesystem> <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <set> <sstream>
  <string> <string_view> <thread> <unordered_map> <utility> <vector>)
set(ST_PCH_QT_HEADERS
  <QApplication> <QColor> <QCoreApplication> <QCursor> <QElapsedTimer> <QEvent> <QFile> <QFont>
  <QFontDatabase> <QFontMetricsF> <QGuiApplication> <QIcon> <QImage> <QKeyEvent> <QMenu> <QMouseEvent>
  <QPainter> <QPainterPath> <QPixmap> <QPointer> <QRegion> <QScreen> <QString> <QTimer> <QWidget> <QWindow>)

# st_pch_host(NAME [GTEST]): a target that only builds the precompiled header the others reuse, with the
# compile options of the folder it is declared in (an executable: the same -fPIE/-fPIC as the tests).
function(st_pch_host name)
  cmake_parse_arguments(H "GTEST" "" "" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "int main() { return 0; }\n")
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE Qt6::Widgets)
  set(headers ${ST_PCH_STD_HEADERS} ${ST_PCH_QT_HEADERS})
  if(H_GTEST)
    target_link_libraries(${name} PRIVATE GTest::gtest)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  set_target_properties(${name} PROPERTIES AUTOMOC OFF)
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# st_use_pch(HOST TARGET...): the targets reuse HOST's precompiled header (same folder options, so GCC takes it;
# -Winvalid-pch says so where it does not).
function(st_use_pch host)
  if(NOT SCREENTAKE_PCH)
    return()
  endif()
  foreach(target ${ARGN})
    target_precompile_headers(${target} REUSE_FROM ${host})
    target_compile_options(${target} PRIVATE -Winvalid-pch)
    # AUTOMOC's collection file is empty here (the sources include their moc files): loading the header
    # would cost more than it saves.
    get_target_property(bin ${target} BINARY_DIR)
    set_source_files_properties(${bin}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
                                PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
endfunction()
