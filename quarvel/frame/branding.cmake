# Build configuration: the publisher's identity and the product web site. The values below are
# neutral placeholders; a release build sets the real ones here (or with -D on the cmake command
# line). Values are written into C++ string literals: no double quotes or backslashes.
set(SEMVORA_COMPANY "Herausgeber (Konfiguration)" CACHE STRING "Publisher name")
set(SEMVORA_COMPANY_ADDRESS "Anschrift (Konfiguration)" CACHE STRING "Publisher's postal address")
set(SEMVORA_COMPANY_FN "HRB 0 (Konfiguration)" CACHE STRING "Publisher's company register number")
set(SEMVORA_COMPANY_COURT "Registergericht (Konfiguration)" CACHE STRING "Publisher's register court")
set(SEMVORA_COMPANY_WEB "publisher.example" CACHE STRING "Publisher's web address, without scheme")
set(SEMVORA_PARENT_COMPANY "Muttergesellschaft (Konfiguration)" CACHE STRING "Parent company name")
set(SEMVORA_PARENT_FN "HRB 0 (Konfiguration)" CACHE STRING "Parent company's register number")
set(SEMVORA_PARENT_COURT "Registergericht (Konfiguration)" CACHE STRING "Parent company's register court")
set(SEMVORA_GROUP_NOTE_TEMPLATE "{0} ist ein Unternehmen der {1} ({2}, {3})."
    CACHE STRING "Group note: {0} publisher, {1} parent, {2} parent's register number, {3} its court")
set(SEMVORA_CODESIGN_SUBJECT "Herausgeber (Konfiguration)" CACHE STRING "Text the update installer's signer subject must contain")
set(SEMVORA_WEBSITE_BASES "https://semvora.example;https://www.semvora.example"
    CACHE STRING "Product web site base addresses (scheme and host, no trailing slash), primary first")
set(SEMVORA_URL_ORSAVIK "https://publisher.example" CACHE STRING "Publisher's corporate web site")
