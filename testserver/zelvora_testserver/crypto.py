"""Key material of an encrypted library made on the server's side (encryption
version 2), for libraries created with a password. Python has no AES, so the
random key is encrypted with the openssl command line tool."""
import hashlib
import os
import shutil
import subprocess

ENC_VERSION = 2
FIXED_SALT = bytes.fromhex("3e71b8f40a5d92c6")


def derive_key_iv(data):
    key = hashlib.pbkdf2_hmac("sha256", data, FIXED_SALT, 1000, 32)
    iv = hashlib.pbkdf2_hmac("sha256", key, FIXED_SALT, 10, 16)
    return key, iv


def magic(repo_id, password):
    return derive_key_iv((repo_id + password).encode("utf-8"))[0].hex()


def aes256cbc(data, key, iv, decrypt=False):
    tool = shutil.which("openssl")
    if tool is None:
        raise RuntimeError("openssl is needed to make encrypted libraries")
    args = [tool, "enc", "-aes-256-cbc", "-K", key.hex(), "-iv", iv.hex()]
    if decrypt:
        args.append("-d")
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def make_enc_info(repo_id, password, file_key=None):
    """file_key: the library's 32 key bytes; random when not given."""
    key, iv = derive_key_iv(password.encode("utf-8"))
    random_key = aes256cbc(file_key or os.urandom(32), key, iv)
    return {"enc_version": ENC_VERSION, "magic": magic(repo_id, password),
            "random_key": random_key.hex()}
