# The program's icon, drawn once as dist/icons/korrim-pellorin.svg and rendered by rsvg-convert
# into the pictures the hicolor theme and the window take: PELLORIN_ICON_DIR holds
# hicolor/<size>x<size>/apps/korrim-pellorin.png for each of PELLORIN_ICON_SIZES, made by the
# target program_icon_pictures.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

set(PELLORIN_ICON_SIZES 48 128 256)
set(PELLORIN_ICON_DIR ${PROJECT_BINARY_DIR}/icons)
set(PELLORIN_ICON_PICTURES "")
set(icon_source ${PROJECT_SOURCE_DIR}/dist/icons/korrim-pellorin.svg)
foreach(size IN LISTS PELLORIN_ICON_SIZES)
    set(picture ${PELLORIN_ICON_DIR}/hicolor/${size}x${size}/apps/korrim-pellorin.png)
    add_custom_command(
        OUTPUT ${picture}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PELLORIN_ICON_DIR}/hicolor/${size}x${size}/apps
        COMMAND ${RSVG_CONVERT} --width ${size} --height ${size} --output ${picture} ${icon_source}
        DEPENDS ${icon_source}
        VERBATIM)
    list(APPEND PELLORIN_ICON_PICTURES ${picture})
endforeach()
add_custom_target(program_icon_pictures ALL DEPENDS ${PELLORIN_ICON_PICTURES})
unset(icon_source)
unset(picture)
