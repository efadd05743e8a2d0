# The Help menu's targets: the support page and mail address that a packager sets, and
# readme.txt, which the help command looks for beside the running program.

set(KAWARIN_SUPPORT_URL "https://example.org/kawarin/" CACHE STRING
    "Web address opened by Help > support page")
set(KAWARIN_MAIL_ADDRESS "tolva@example.org" CACHE STRING
    "Author's e-mail address for Help > mail to the author (mailto: is added when missing)")
set(KAWARIN_INSTALL_APPDIR "lib/kawarin" CACHE STRING
    "Where the window program and its readme.txt are installed (a link goes into bin/)")

string(REGEX REPLACE "^mailto:" "" _kawarin_mail "${KAWARIN_MAIL_ADDRESS}")
set(KAWARIN_MAIL_URL "mailto:${_kawarin_mail}")
configure_file(contact.h.in "${CMAKE_CURRENT_BINARY_DIR}/contact/contact.h" @ONLY)

# Gives `target` the contact header.
function(kawarin_use_contact target)
  target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_BINARY_DIR}/contact")
endfunction()

# Puts readme.txt beside the program `exe`, in the build tree and when installed: the program
# and its readme live together in KAWARIN_INSTALL_APPDIR, and bin/ holds a link to the program.
# The help command resolves that link, so it finds the readme either way.
function(kawarin_install_with_readme exe)
  configure_file(readme.txt "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/readme.txt" COPYONLY)
  install(TARGETS ${exe} RUNTIME DESTINATION "${KAWARIN_INSTALL_APPDIR}")
  install(FILES readme.txt DESTINATION "${KAWARIN_INSTALL_APPDIR}")
  file(RELATIVE_PATH link_dir "/${CMAKE_INSTALL_BINDIR}" "/${KAWARIN_INSTALL_APPDIR}")
  set(link_target "${link_dir}/$<TARGET_FILE_NAME:${exe}>")
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${exe}>\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    message(STATUS \"Installing: \${link} -> ${link_target}\")
    file(CREATE_LINK \"${link_target}\" \"\${link}\" SYMBOLIC)
  ")
endfunction()
