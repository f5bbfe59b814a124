# Makes the Debian package of BUILD_DIR in OUT and checks it. Run with cmake -P.
function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_CPACK_COMMAND} -G DEB -B ${OUT} --config ${BUILD_DIR}/CPackConfig.cmake
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(GLOB packages ${OUT}/orvell_${VERSION}_*.deb)
if(NOT rc EQUAL 0 OR NOT packages)
  fail("cpack -G DEB failed (${rc}):\n${out}${err}")
endif()
list(GET packages 0 package)

execute_process(COMMAND ${DPKG_DEB} -f ${package} Package Version Depends OUTPUT_VARIABLE fields)
foreach(expected "Package: orvell" "Version: ${VERSION}" "libc6 \\(>= " "libstdc\\+\\+6 \\(>= ")
  if(NOT fields MATCHES "${expected}")
    fail("the package's fields lack ${expected}:\n${fields}")
  endif()
endforeach()
if(fields MATCHES "quenta")
  fail("the package depends on QUENTA, which it holds itself:\n${fields}")
endif()

execute_process(COMMAND ${DPKG_DEB} -c ${package} OUTPUT_VARIABLE contents)
foreach(file ./usr/bin/orvell ./usr/lib/libquenta.so.1.0 "./usr/lib/libquenta.so.1 -> libquenta.so.1.0"
             ./usr/include/quenta.h ./usr/share/man/man1/orvell.1)
  string(FIND "${contents}" "${file}" at)
  if(at EQUAL -1)
    fail("the package lacks ${file}:\n${contents}")
  endif()
endforeach()

execute_process(COMMAND ${DPKG_DEB} -x ${package} ${OUT}/root RESULT_VARIABLE rc)
execute_process(COMMAND ${OUT}/root/usr/bin/orvell --version RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out STREQUAL "ORVELL ${VERSION}\n")
  fail("the packaged orvell --version: status ${rc}, output '${out}', errors '${err}'")
endif()
file(REMOVE_RECURSE ${OUT})
