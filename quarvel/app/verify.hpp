// The verify command: checks a signed comparison certificate offline, given as its own JSON
// file or as any output it was embedded into, and optionally that two files are the compared
// documents it names.
//
//   Semvora verify <nachweis.json> [alt] [neu] [--schluessel SCHLUESSEL]...
//
// Exit status 0 valid, 3 invalid, unreadable or no certificate found, 2 usage. Words after the
// third are ignored. A certificate carries its signer's public key, so a valid signature alone
// only proves that the claim is unchanged since someone signed it. "--schluessel" names a key
// the signer must have (a Base64 public key or its fingerprint as printed in the valid block;
// repeatable); without it the settings list VERTRAUTE_SCHLUESSEL serves when it is not empty.
// A valid certificate from any other key is "UNGUELTIG: schluessel_nicht_vertraut".
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quarvel {

class JsonSettings;

// argv: the words after "verify". Prints every line to out (standard output by default); never
// throws. settings: where the list of trusted keys is read (the shared store by default).
int _verify_cli(const std::vector<std::string>& argv);
int _verify_cli(const std::vector<std::string>& argv, std::ostream& out, JsonSettings* settings = nullptr);
// The same with the certificate source's bytes given (the first word still names it, for its
// extension and the printed lines); nullptr reads the file. The file is read once either way, so
// the certificate and the output it binds are the same bytes.
int _verify_bytes(const std::vector<std::string>& argv, const std::string* bytes, std::ostream& out,
                  JsonSettings* settings = nullptr);

}  // namespace quarvel
