#!/usr/bin/python3
"""Splits a received mail into files, for the mail tests to compare.

    mail_parts.py MAIL.eml OUT_DIR

Writes OUT_DIR/subject, OUT_DIR/from, OUT_DIR/to, OUT_DIR/body (the text
part, decoded) and each attachment, decoded, under OUT_DIR/attachments/NAME.
"""
import email
import email.policy
import os
import sys

with open(sys.argv[1], "rb") as f:
    mail = email.message_from_binary_file(f, policy=email.policy.default)
out = sys.argv[2]
os.makedirs(os.path.join(out, "attachments"), exist_ok=True)
for header in ("subject", "from", "to"):
    with open(os.path.join(out, header), "w") as f:
        f.write(str(mail[header] or ""))
for part in mail.walk():
    if part.is_multipart():
        continue
    name = part.get_filename()
    target = os.path.join(out, "attachments", os.path.basename(name)) if name else os.path.join(out, "body")
    with open(target, "wb") as f:
        f.write(part.get_payload(decode=True))
