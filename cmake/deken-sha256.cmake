# Writes FILE.sha256 as deken writes it: the hex digest alone, no file name
# and no newline; deken compares the file's whole content with the digest.
file(SHA256 ${FILE} digest)
file(WRITE ${FILE}.sha256 "${digest}")
