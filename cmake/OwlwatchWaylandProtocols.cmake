# The run's native Wayland window: the protocol code is generated at build time by wayland-scanner
# from the XML files of Debian's wayland-protocols, so it always matches the installed libraries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WAYLAND_CLIENT REQUIRED IMPORTED_TARGET wayland-client)
pkg_check_modules(WAYLAND_PROTOCOLS REQUIRED wayland-protocols)
pkg_get_variable(WAYLAND_PROTOCOLS_DIR wayland-protocols pkgdatadir)
find_program(WAYLAND_SCANNER wayland-scanner REQUIRED)

set(owlwatch_wayland_dir ${CMAKE_BINARY_DIR}/wayland-protocols)
file(MAKE_DIRECTORY ${owlwatch_wayland_dir})
set(owlwatch_wayland_sources)
foreach(xml
        stable/xdg-shell/xdg-shell.xml
        stable/presentation-time/presentation-time.xml
        unstable/input-timestamps/input-timestamps-unstable-v1.xml)
    get_filename_component(base ${xml} NAME_WE)
    set(source ${WAYLAND_PROTOCOLS_DIR}/${xml})
    add_custom_command(
        OUTPUT ${owlwatch_wayland_dir}/${base}-client.h ${owlwatch_wayland_dir}/${base}-protocol.c
        COMMAND ${WAYLAND_SCANNER} client-header ${source} ${owlwatch_wayland_dir}/${base}-client.h
        COMMAND ${WAYLAND_SCANNER} private-code ${source} ${owlwatch_wayland_dir}/${base}-protocol.c
        DEPENDS ${source}
        VERBATIM)
    list(APPEND owlwatch_wayland_sources ${owlwatch_wayland_dir}/${base}-client.h
        ${owlwatch_wayland_dir}/${base}-protocol.c)
endforeach()

# Generated C: built alone, without the project's C++ warnings.
add_library(owlwatch_wayland_protocols STATIC ${owlwatch_wayland_sources})
target_include_directories(owlwatch_wayland_protocols PUBLIC ${owlwatch_wayland_dir})
target_link_libraries(owlwatch_wayland_protocols PUBLIC PkgConfig::WAYLAND_CLIENT)
