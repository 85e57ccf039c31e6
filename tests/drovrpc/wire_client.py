"""Calls the test server by the wire format alone: a 4-byte little-endian
length, then UTF-8 JSON. Usage: wire_client.py TEST_SERVER_BINARY"""
import json, os, socket, struct, subprocess, sys, tempfile

def recv_exact(sock, size):
    data = b""
    while len(data) < size:
        chunk = sock.recv(size - len(data))
        assert chunk, "connection closed"
        data += chunk
    return data

def call(sock, service, *request):
    body = json.dumps({"service": service, "request": list(request)}).encode()
    sock.sendall(struct.pack("<I", len(body)) + body)
    (size,) = struct.unpack("<I", recv_exact(sock, 4))
    return json.loads(recv_exact(sock, size))

with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "s.sock")
    server = subprocess.Popen([sys.argv[1], path], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    assert server.stdout.readline() == b"ready\n"
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.connect(path)
        assert call(sock, "test-rpcserver", "test_add", 2, 3) == {"ret": 5}
        assert call(sock, "test-rpcserver", "test_echo", None) == {"ret": None}
        assert call(sock, "test-rpcserver", "test_fail", 501, "Invalid repo") == \
            {"err_code": 501, "err_msg": "Invalid repo"}
        record = call(sock, "test-rpcserver", "test_get_record", "Docs")["ret"]
        assert record["name"] == "Docs" and record["size"] == 1 << 40, record
    server.stdin.close()
    assert server.wait(timeout=10) == 0
print("ok")
