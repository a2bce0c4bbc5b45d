# Fails when an include points up a layer: engine/ includes nothing of window/ or app/, and window/ nothing
# of app/. Run at configure time and as the test "layers":
#   cmake -DSOURCE_DIR=<checkout> -P cmake/CheckLayers.cmake
if(NOT SOURCE_DIR)
    set(SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
endif()

function(kestrin_check_layer folder forbidden_pattern)
    set(crossings)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${forbidden_pattern})")
        foreach(line IN LISTS includes)
            file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
            list(APPEND crossings "${shown}: ${line}")
        endforeach()
    endforeach()
    set(crossings ${crossings} PARENT_SCOPE)
endfunction()

set(all_crossings)
kestrin_check_layer(engine "(window|app)/|ui_|Q(Widget|Dialog|MainWindow|Abstract(ItemView|Button|ScrollArea)|Application)|QtWidgets")
list(APPEND all_crossings ${crossings})
kestrin_check_layer(window "app/")
list(APPEND all_crossings ${crossings})

if(all_crossings)
    list(JOIN all_crossings "\n  " shown)
    message(FATAL_ERROR "Includes that point up a layer (engine <- window <- app):\n  ${shown}")
endif()
