# Build configuration: the publisher's identity and the product web site. A release build sets the
# publisher's values here (or with -D on the cmake command line); left empty, the reports name no
# publisher (the line that would carry them is left out). Values are written into C++ string
# literals: no double quotes or backslashes.
set(SEMVORA_COMPANY "" CACHE STRING "Publisher name")
set(SEMVORA_COMPANY_ADDRESS "" CACHE STRING "Publisher's postal address")
set(SEMVORA_COMPANY_FN "" CACHE STRING "Publisher's company register number")
set(SEMVORA_COMPANY_COURT "" CACHE STRING "Publisher's register court")
set(SEMVORA_COMPANY_WEB "" CACHE STRING "Publisher's web address, without scheme")
set(SEMVORA_PARENT_COMPANY "" CACHE STRING "Parent company name")
set(SEMVORA_PARENT_FN "" CACHE STRING "Parent company's register number")
set(SEMVORA_PARENT_COURT "" CACHE STRING "Parent company's register court")
set(SEMVORA_GROUP_NOTE_TEMPLATE "{0} ist ein Unternehmen der {1} ({2}, {3})."
    CACHE STRING "Group note: {0} publisher, {1} parent, {2} parent's register number, {3} its court")
set(SEMVORA_CODESIGN_SUBJECT "Herausgeber (Konfiguration)" CACHE STRING "Text the update installer's signer subject must contain")
set(SEMVORA_WEBSITE_BASES "https://semvora.example;https://www.semvora.example"
    CACHE STRING "Product web site base addresses (scheme and host, no trailing slash), primary first")
set(SEMVORA_URL_ORSAVIK "https://publisher.example" CACHE STRING "Publisher's corporate web site")
