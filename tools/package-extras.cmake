# Run by cpack in its staging folder before it builds the Debian package
# (CPACK_PRE_BUILD_SCRIPTS): what Debian asks of a package on top of the
# files `cmake --install` puts in a prefix. The manual page compressed
# (gzip -9n: no name or time stamp, so the same page gives the same bytes),
# and in /usr/share/doc/tactimo the copyright file (machine-readable format)
# and the changelog, compressed the same way.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(docs "${root}/share/doc/tactimo")
if(NOT EXISTS "${root}/share/man/man1/tactimo.1")
  message(FATAL_ERROR "no manual page in the package's staging folder ${root}")
endif()

function(gzip_to source target)
  execute_process(COMMAND gzip -9n -c "${source}" OUTPUT_FILE "${target}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source}: ${failed}")
  endif()
endfunction()

gzip_to("${root}/share/man/man1/tactimo.1" "${root}/share/man/man1/tactimo.1.gz")
file(REMOVE "${root}/share/man/man1/tactimo.1")
file(COPY_FILE "${CPACK_TACTIMO_SOURCE_DIR}/doc/copyright" "${docs}/copyright")
gzip_to("${CPACK_TACTIMO_SOURCE_DIR}/doc/changelog" "${docs}/changelog.gz")
file(CHMOD "${root}/share/man/man1/tactimo.1.gz" "${docs}/copyright" "${docs}/changelog.gz"
  PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
