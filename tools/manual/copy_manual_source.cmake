# Puts the manual's source and its screenshots into the program folder's HELP/manual/, where the
# program shows them when no viewer opens the PDF.
#   cmake -DSOURCE=owlwatch.md -DSHOTS=screenshot-folder -DDEST=HELP/manual -P copy_manual_source.cmake
file(REMOVE_RECURSE "${DEST}")
file(MAKE_DIRECTORY "${DEST}")
file(COPY "${SOURCE}" DESTINATION "${DEST}")
file(GLOB shots "${SHOTS}/*.png")
if(shots)
    file(COPY ${shots} DESTINATION "${DEST}")
endif()
