# Writes the site's service worker (SITE/sw.js) from TEMPLATE: the list of
# the site's files, and a version that is a digest of all of them, so that a
# build that changes any file gives a new cache and the old one is dropped.
#   cmake -DSITE=DIR -DTEMPLATE=sw.js.in -P service_worker.cmake
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
list(SORT files)
set(digests "")
set(names "")
foreach(file ${files})
  file(SHA256 ${SITE}/${file} digest)
  string(APPEND digests "${file} ${digest}\n")
  list(APPEND names "'${file}'")
endforeach()
string(SHA256 version "${digests}")
string(SUBSTRING ${version} 0 16 SG_SITE_VERSION)
list(JOIN names ", " SG_SITE_FILES)
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
