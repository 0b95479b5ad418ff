# The reading page's scripts and data, laid out below data/assets/ocr/ under the
# names the page asks for: PDF.js and Tesseract.js from node_modules (pinned by
# package-lock.json), the language data from Debian's tesseract-ocr-ara and
# tesseract-ocr-eng (gzipped, as Tesseract.js fetches it), and our own reading script.
set(KORVANE_TESSDATA_DIR /usr/share/tesseract-ocr/5/tessdata CACHE PATH
    "Folder holding ara.traineddata and eng.traineddata")
foreach(_lang ara eng)
  if(NOT EXISTS ${KORVANE_TESSDATA_DIR}/${_lang}.traineddata)
    message(FATAL_ERROR "${KORVANE_TESSDATA_DIR}/${_lang}.traineddata is missing: run scripts/install-deps first")
  endif()
endforeach()
foreach(_module pdfjs-dist tesseract.js tesseract.js-core)
  if(NOT EXISTS ${KORVANE_NODE_MODULES}/${_module}/package.json)
    message(FATAL_ERROR "npm module ${_module} is missing: run scripts/install-deps first")
  endif()
endforeach()
find_program(KORVANE_GZIP gzip REQUIRED)

set(_ocr ${KORVANE_ASSETS_DIR}/ocr)
set(_ocr_script ${CMAKE_SOURCE_DIR}/app/assets/ocr/purchasing-invoice-reader.js)

# source | name below assets/ocr/
set(_ocr_copies
  "${KORVANE_NODE_MODULES}/pdfjs-dist/build/pdf.min.js|pdf.min.js"
  "${KORVANE_NODE_MODULES}/pdfjs-dist/build/pdf.worker.min.js|pdf.worker.min.js"
  "${KORVANE_NODE_MODULES}/tesseract.js/dist/tesseract.min.js|tesseract.min.js"
  "${KORVANE_NODE_MODULES}/tesseract.js/dist/worker.min.js|tesseract/worker.min.js"
  "${KORVANE_NODE_MODULES}/tesseract.js-core/tesseract-core-simd-lstm.wasm.js|tesseract/tesseract-core-simd-lstm.wasm.js"
  "${KORVANE_NODE_MODULES}/tesseract.js-core/tesseract-core-lstm.wasm.js|tesseract/tesseract-core-lstm.wasm.js"
  "${_ocr_script}|purchasing-invoice-reader.js")

foreach(_entry IN LISTS _ocr_copies)
  string(REPLACE "|" ";" _pair "${_entry}")
  list(GET _pair 0 _from)
  list(GET _pair 1 _name)
  get_filename_component(_dir ${_ocr}/${_name} DIRECTORY)
  add_custom_command(
    OUTPUT ${_ocr}/${_name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${_from} ${_ocr}/${_name}
    DEPENDS ${_from} ${CMAKE_SOURCE_DIR}/package-lock.json
    COMMENT "Reading page: ${_name}"
    VERBATIM)
  list(APPEND KORVANE_ASSET_OUTPUTS ${_ocr}/${_name})
endforeach()

foreach(_lang ara eng)
  set(_out ${_ocr}/lang/${_lang}.traineddata.gz)
  add_custom_command(
    OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_ocr}/lang
    COMMAND sh -c "\"$1\" -9 -n -c \"$2\" > \"$3.part\" && mv \"$3.part\" \"$3\""
            gzip ${KORVANE_GZIP} ${KORVANE_TESSDATA_DIR}/${_lang}.traineddata ${_out}
    DEPENDS ${KORVANE_TESSDATA_DIR}/${_lang}.traineddata
    COMMENT "Reading page: lang/${_lang}.traineddata.gz"
    VERBATIM)
  list(APPEND KORVANE_ASSET_OUTPUTS ${_out})
endforeach()
