/*
 * Turns the file name of a shared library into the name of the Debian package that holds it, by
 * binary search in a table fixed at compile time. The search relies on the rows being sorted by
 * library name, so a new row has to go in its sorted place; one out of order can make names that
 * are in the table go unfound. Nothing is changed after start-up, so threads may look names up at
 * the same time.
 */
#include "debian_packages.h"

#include <algorithm>
#include <iterator>

namespace tunnel::media {

namespace {

// One row of the table. Both members can be built from string literals at compile time, which lets
// the whole table be constexpr.
struct Holder {
    // The sort key, compared byte by byte and not as a dictionary would: capitals come before
    // small letters, so libXrender.so.1 stands before libaom.so.3, and '-' comes before '.', so
    // libva-x11.so.2 stands before libva.so.2. The version is part of the key.
    std::string_view library;
    // A plain pointer, because the lookup hands it out as it is and uses nullptr for an unknown
    // library. Several rows may name the same package, as the three libbrotli ones do.
    const char* package;
};

// FFmpeg's four libraries of Debian 12 and every library they load, each with the package that
// holds it, in the order of the libraries' names: made on Debian 12 with
//   for l in libavcodec.so.59 libavformat.so.59 libavutil.so.57 libswscale.so.6; do
//       ldd /usr/lib/x86_64-linux-gnu/$l; done | awk '$3 ~ /^\// {print $1, $3}' | sort -u
// and `dpkg -S` of each path.
constexpr Holder kHolders[] = {
    {"libOpenCL.so.1", "ocl-icd-libopencl1"}, {"libSvtAv1Enc.so.1", "libsvtav1enc1"},
    {"libX11-xcb.so.1", "libx11-xcb1"}, {"libX11.so.6", "libx11-6"}, {"libXau.so.6", "libxau6"},
    {"libXdmcp.so.6", "libxdmcp6"}, {"libXext.so.6", "libxext6"}, {"libXfixes.so.3", "libxfixes3"},
    {"libXrender.so.1", "libxrender1"}, {"libaom.so.3", "libaom3"}, {"libavcodec.so.59", "libavcodec59"},
    {"libavformat.so.59", "libavformat59"}, {"libavutil.so.57", "libavutil57"}, {"libblkid.so.1", "libblkid1"},
    {"libbluray.so.2", "libbluray2"}, {"libbrotlicommon.so.1", "libbrotli1"}, {"libbrotlidec.so.1", "libbrotli1"},
    {"libbrotlienc.so.1", "libbrotli1"}, {"libbsd.so.0", "libbsd0"}, {"libbz2.so.1.0", "libbz2-1.0"},
    {"libc.so.6", "libc6"}, {"libcairo-gobject.so.2", "libcairo-gobject2"}, {"libcairo.so.2", "libcairo2"},
    {"libchromaprint.so.1", "libchromaprint1"}, {"libcjson.so.1", "libcjson1"}, {"libcodec2.so.1.0", "libcodec2-1.0"},
    {"libcom_err.so.2", "libcom-err2"}, {"libcrypto.so.3", "libssl3"}, {"libdatrie.so.1", "libdatrie1"},
    {"libdav1d.so.6", "libdav1d6"}, {"libdrm.so.2", "libdrm2"}, {"libexpat.so.1", "libexpat1"},
    {"libffi.so.8", "libffi8"}, {"libfontconfig.so.1", "libfontconfig1"}, {"libfreetype.so.6", "libfreetype6"},
    {"libfribidi.so.0", "libfribidi0"}, {"libgcc_s.so.1", "libgcc-s1"}, {"libgcrypt.so.20", "libgcrypt20"},
    {"libgdk_pixbuf-2.0.so.0", "libgdk-pixbuf-2.0-0"}, {"libgio-2.0.so.0", "libglib2.0-0"},
    {"libglib-2.0.so.0", "libglib2.0-0"}, {"libgme.so.0", "libgme0"}, {"libgmodule-2.0.so.0", "libglib2.0-0"},
    {"libgmp.so.10", "libgmp10"}, {"libgnutls.so.30", "libgnutls30"}, {"libgobject-2.0.so.0", "libglib2.0-0"},
    {"libgomp.so.1", "libgomp1"}, {"libgpg-error.so.0", "libgpg-error0"}, {"libgraphite2.so.3", "libgraphite2-3"},
    {"libgsm.so.1", "libgsm1"}, {"libgssapi_krb5.so.2", "libgssapi-krb5-2"}, {"libharfbuzz.so.0", "libharfbuzz0b"},
    {"libhogweed.so.6", "libhogweed6"}, {"libhwy.so.1", "libhwy1"}, {"libicudata.so.72", "libicu72"},
    {"libicuuc.so.72", "libicu72"}, {"libidn2.so.0", "libidn2-0"}, {"libjpeg.so.62", "libjpeg62-turbo"},
    {"libjxl.so.0.7", "libjxl0.7"}, {"libjxl_threads.so.0.7", "libjxl0.7"}, {"libk5crypto.so.3", "libk5crypto3"},
    {"libkeyutils.so.1", "libkeyutils1"}, {"libkrb5.so.3", "libkrb5-3"}, {"libkrb5support.so.0", "libkrb5support0"},
    {"liblcms2.so.2", "liblcms2-2"}, {"liblzma.so.5", "liblzma5"}, {"libm.so.6", "libc6"},
    {"libmbedcrypto.so.7", "libmbedcrypto7"}, {"libmd.so.0", "libmd0"}, {"libmfx.so.1", "libmfx1"},
    {"libmount.so.1", "libmount1"}, {"libmp3lame.so.0", "libmp3lame0"}, {"libmpg123.so.0", "libmpg123-0"},
    {"libnettle.so.8", "libnettle8"}, {"libnorm.so.1", "libnorm1"}, {"libnuma.so.1", "libnuma1"},
    {"libogg.so.0", "libogg0"}, {"libopenjp2.so.7", "libopenjp2-7"}, {"libopenmpt.so.0", "libopenmpt0"},
    {"libopus.so.0", "libopus0"}, {"libp11-kit.so.0", "libp11-kit0"}, {"libpango-1.0.so.0", "libpango-1.0-0"},
    {"libpangocairo-1.0.so.0", "libpangocairo-1.0-0"}, {"libpangoft2-1.0.so.0", "libpangoft2-1.0-0"},
    {"libpcre2-8.so.0", "libpcre2-8-0"}, {"libpgm-5.3.so.0", "libpgm-5.3-0"}, {"libpixman-1.so.0", "libpixman-1-0"},
    {"libpng16.so.16", "libpng16-16"}, {"libpthread.so.0", "libc6"}, {"librabbitmq.so.4", "librabbitmq4"},
    {"librav1e.so.0", "librav1e0"}, {"libresolv.so.2", "libc6"}, {"librist.so.4", "librist4"},
    {"librsvg-2.so.2", "librsvg2-2"}, {"libselinux.so.1", "libselinux1"}, {"libshine.so.3", "libshine3"},
    {"libsnappy.so.1", "libsnappy1v5"}, {"libsodium.so.23", "libsodium23"}, {"libsoxr.so.0", "libsoxr0"},
    {"libspeex.so.1", "libspeex1"}, {"libsrt-gnutls.so.1.5", "libsrt1.5-gnutls"},
    {"libssh-gcrypt.so.4", "libssh-gcrypt-4"}, {"libssl.so.3", "libssl3"}, {"libstdc++.so.6", "libstdc++6"},
    {"libswresample.so.4", "libswresample4"}, {"libswscale.so.6", "libswscale6"}, {"libtasn1.so.6", "libtasn1-6"},
    {"libthai.so.0", "libthai0"}, {"libtheoradec.so.1", "libtheora0"}, {"libtheoraenc.so.1", "libtheora0"},
    {"libtwolame.so.0", "libtwolame0"}, {"libudfread.so.0", "libudfread0"}, {"libunistring.so.2", "libunistring2"},
    {"libva-drm.so.2", "libva-drm2"}, {"libva-x11.so.2", "libva-x11-2"}, {"libva.so.2", "libva2"},
    {"libvdpau.so.1", "libvdpau1"}, {"libvorbis.so.0", "libvorbis0a"}, {"libvorbisenc.so.2", "libvorbisenc2"},
    {"libvorbisfile.so.3", "libvorbisfile3"}, {"libvpx.so.7", "libvpx7"}, {"libwebp.so.7", "libwebp7"},
    {"libwebpmux.so.3", "libwebpmux3"}, {"libx264.so.164", "libx264-164"}, {"libx265.so.199", "libx265-199"},
    {"libxcb-dri3.so.0", "libxcb-dri3-0"}, {"libxcb-render.so.0", "libxcb-render0"},
    {"libxcb-shm.so.0", "libxcb-shm0"}, {"libxcb.so.1", "libxcb1"}, {"libxml2.so.2", "libxml2"},
    {"libxvidcore.so.4", "libxvidcore4"}, {"libz.so.1", "zlib1g"}, {"libzmq.so.5", "libzmq5"},
    {"libzvbi.so.0", "libzvbi0"},
};

}  // namespace

// Wants the bare file name with its version: a full path, an empty name or "libx264.so" without
// its number gives nullptr. The result points to a string literal, so it stays valid for the whole
// run and is not to be freed. The argument is only read during the call and need not end in a null
// character.
const char* DebianPackageOf(std::string_view library) {
    // Finds the first row whose name is not less than the one asked for. The comparison must order
    // names just as the table does, which is why both use the plain string_view order.
    const auto found = std::lower_bound(std::begin(kHolders), std::end(kHolders), library,
                                        [](const Holder& holder, std::string_view name) { return holder.library < name; });
    // The row found may be merely the next one in order, hence the test for equality:
    // "libx264.so.165" lands on libx265.so.199 and gives nullptr. A name after the last row, such
    // as "libzvbi.so.1", gives the end of the table, which must be ruled out before the row is
    // read.
    return found != std::end(kHolders) && found->library == library ? found->package : nullptr;
}

}  // namespace tunnel::media
