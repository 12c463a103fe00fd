# The Debian package: `cmake --build build --target package` (make package) writes
# build/korrim-pellorin_<version>_<architecture>.deb from the install rules of dist/.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korrim-pellorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Korrim)
set(CPACK_PACKAGE_CONTACT "KorrimPellorin maintainers <maintainers@korrim.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "rank checker for web sites in Baidu's web search")
set(CPACK_PACKAGE_DESCRIPTION
    "KorrimPellorin tells SEO people where their web sites rank in Baidu's web
search: paste keywords, name a site or several competing sites, and a paced
run reads a page of 100 results per keyword and fills a report with each
site's rank, which can be exported as CSV.

The window program is pellorin; pellorin-cli runs the same checks without a
window, from scripts and schedulers, and writes CSV or JSON.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CPACK_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://korrim.example/)
# The libraries the programs link, as dpkg-shlibdeps finds them; the window's font besides.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS fonts-wqy-microhei)

include(CPack)
